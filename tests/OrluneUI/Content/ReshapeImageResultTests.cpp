#include "ContentTestSupport.hpp"
#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Content/Reshape/ReshapeImageResult.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fstream>

namespace orlune {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor("#C0392B"));
    return image;
}

// A PNG whose header claims another size; the header reader does not check the checksum.
std::vector<std::uint8_t> claimingSize(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = encoded(picture(4, 4), "png");
    // Signature (8), IHDR length and type (8), then width and height, big-endian.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    return png;
}

GeneratedImage generated(std::vector<std::uint8_t> data) {
    return GeneratedImage{std::move(data), "image/png"};
}

TEST(DecodedReshapeImage, OnlyOneCompletePngOrJpegWithinTheCapsDecodes) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        bool decodes;
    };
    std::vector<std::uint8_t> truncated = encoded(picture(64, 64), "png");
    truncated.resize(truncated.size() / 2);
    std::vector<std::uint8_t> garbled = encoded(picture(64, 64), "png");
    // Inside the compressed pixels, past the header: the checksum no longer matches.
    for (std::size_t i = 41; i < 60 && i < garbled.size() - 12; ++i) {
        garbled[i] ^= 0x5A;
    }
    const std::vector<Case> cases{
        {"png", encoded(picture(40, 20), "png"), true},
        {"jpeg", encoded(picture(40, 20), "jpg"), true},
        {"empty", {}, false},
        {"not an image", {'h', 'e', 'l', 'l', 'o'}, false},
        {"bmp is not an answer format", encoded(picture(8, 8), "bmp"), false},
        {"truncated", truncated, false},
        {"garbled pixels", garbled, false},
        {"wider than 8192", claimingSize(8193, 1), false},
        {"more than 16,777,216 pixels", claimingSize(8192, 2049), false},
    };
    for (const Case& c : cases) {
        const auto decoded = DecodedReshapeImage::decode(c.data);
        EXPECT_EQ(decoded.has_value(), c.decodes) << c.name;
    }
    EXPECT_EQ(DecodedReshapeImage::allowedFormats(), (QList<QByteArray>{"png", "jpeg"}));
}

// The reader's limit is what the picture needs in the form it decodes into, for that read only:
// a 16-bit PNG within the pixel cap needs more than an 8-bit one of its size would, and the
// process-wide limit other images use is given back afterwards, whatever it was.
TEST(DecodedReshapeImage, TheAllocationLimitFitsThePictureAndLastsForItsRead) {
    EXPECT_EQ(DecodedReshapeImage::allocationLimitMiB({8192, 2048}, QImage::Format_RGB32), 64);
    EXPECT_EQ(DecodedReshapeImage::allocationLimitMiB({8192, 2048}, QImage::Format_RGBA64), 128);
    EXPECT_EQ(DecodedReshapeImage::allocationLimitMiB({8192, 2048}, QImage::Format_Invalid), 128);
    EXPECT_EQ(DecodedReshapeImage::allocationLimitMiB({2, 2}, QImage::Format_Grayscale8), 1);

    // 9 million pixels: within the cap, and 72 MB as 16-bit colour.
    QImage deep(3000, 3000, QImage::Format_RGBX64);
    deep.fill(QColor("#2E86C1"));
    const std::vector<std::uint8_t> png = encoded(deep, "png");
    for (const int before : {0, 16, 256}) {
        SCOPED_TRACE(before);
        QImageReader::setAllocationLimit(before);
        const auto decoded = DecodedReshapeImage::decode(png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image().size(), QSize(3000, 3000));
        EXPECT_EQ(decoded->image().pixelColor(1500, 1500), QColor("#2E86C1"));
        EXPECT_EQ(QImageReader::allocationLimit(), before);
    }
    QImageReader::setAllocationLimit(256);
}

TEST(ReshapeImageResult, ShowsThePictureWithCopyAndShareSixteenPointsBelow) {
    test::ContentWindow w(420, 520);
    ReshapeImageResult result(generated(encoded(picture(200, 50), "png")), "Flowchart", &w.root);
    result.resize(400, 500);
    w.show();
    ASSERT_TRUE(result.hasImage());
    EXPECT_EQ(result.failureLine(), nullptr);
    EXPECT_EQ(result.imageView()->objectName(), "reshape.image");
    EXPECT_EQ(test::spoken(result.imageView()).name, "Flowchart diagram");
    EXPECT_EQ(result.copyButton()->objectName(), "reshape.copyImage");
    EXPECT_EQ(result.shareButton()->objectName(), "reshape.shareImage");
    EXPECT_EQ(result.copyButton()->geometry().top() - result.imageView()->geometry().bottom() - 1,
              16);
    EXPECT_EQ(result.copyButton()->geometry().top(), result.shareButton()->geometry().top());
    EXPECT_EQ(result.shareButton()->geometry().left() - result.copyButton()->geometry().right() - 1,
              8);
}

TEST(ReshapeImageResult, AWideImageInATallSpaceIsLetterboxedOnTheSurface) {
    EXPECT_EQ(ReshapeImageView::fittedRect({200, 50}, {0, 0, 400, 400}), QRectF(0, 150, 400, 100));
    EXPECT_EQ(ReshapeImageView::fittedRect({50, 200}, {0, 0, 400, 400}), QRectF(150, 0, 100, 400));

    test::ContentWindow w(420, 420);
    ReshapeImageView view(picture(200, 50), "Outline", &w.root);
    view.resize(400, 400);
    w.show();
    const QImage shot = view.grab().toImage();
    const double r = shot.devicePixelRatio();
    auto at = [&](int x, int y) {
        return shot.pixelColor(static_cast<int>(x * r), static_cast<int>(y * r)).rgb();
    };
    EXPECT_EQ(at(200, 200), QColor("#C0392B").rgb()) << "the picture fills the width";
    EXPECT_EQ(at(200, 60), OrluneColors::surface.resolve(Appearance::light).rgb())
        << "the band above shows the surface";
    EXPECT_EQ(at(200, 340), OrluneColors::surface.resolve(Appearance::light).rgb());
}

TEST(ReshapeImageResult, ThePictureIsScaledOncePerSizeNotOnEveryPaint) {
    test::ContentWindow w(420, 420);
    ReshapeImageView view(picture(300, 200), "Outline", &w.root);
    view.resize(300, 200);
    w.show();
    (void)view.grab();
    (void)view.grab();
    view.repaint();
    EXPECT_EQ(view.scaleCount(), 1);
    view.resize(150, 100);
    (void)view.grab();
    EXPECT_EQ(view.scaleCount(), 2);
}

TEST(ReshapeImageResult, BytesThatDoNotDecodeShowOnlyTheFailureLine) {
    for (const auto& bytes : {std::vector<std::uint8_t>{}, claimingSize(10000, 10000)}) {
        test::ContentWindow w;
        ReshapeImageResult result(generated(bytes), "Flowchart", &w.root);
        w.show();
        EXPECT_FALSE(result.hasImage());
        EXPECT_EQ(result.copyButton(), nullptr);
        EXPECT_EQ(result.shareButton(), nullptr);
        ASSERT_NE(result.failureLine(), nullptr);
        EXPECT_EQ(result.failureLine()->titleLabel()->text(),
                  "Couldn't show this image. Nothing was changed; try again.");
        EXPECT_EQ(result.failureLine()->symbolView()->symbol(), "photo");
        EXPECT_TRUE(result.failureLine()->objectName().isEmpty()) << "no identifier";
        EXPECT_FALSE(result.copyImage());
        EXPECT_TRUE(w.clipboard->images.empty());
    }
}

TEST(ReshapeImageResult, CopyPutsThePictureOnTheClipboardAndConfirms) {
    test::ContentWindow w;
    const QImage source = picture(30, 20);
    ReshapeImageResult result(generated(encoded(source, "png")), "Outline", &w.root);
    w.show();
    QTest::mouseClick(result.copyButton(), Qt::LeftButton);
    ASSERT_EQ(w.clipboard->images.size(), 1u);
    EXPECT_EQ(w.clipboard->images[0].convertToFormat(QImage::Format_RGB32), source);
    EXPECT_EQ(result.copyButton()->label().title, "Copied");
    w.executor.advanceBy(1s);
    result.copyImage();
    w.executor.advanceBy(1400ms);
    EXPECT_EQ(result.copyButton()->label().title, "Copied");
    w.executor.advanceBy(100ms);
    EXPECT_EQ(result.copyButton()->label().title, "Copy");

    w.clipboard->accepts = false;
    EXPECT_FALSE(result.copyImage());
    EXPECT_EQ(result.copyButton()->label().title, "Copy") << "a refused write shows nothing";
}

TEST(ReshapeImageResult, ShareSavesTheBytesAsTheyCameUnderTheTitle) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::ContentWindow w;
    const std::vector<std::uint8_t> jpeg = encoded(picture(30, 20), "jpg");
    ReshapeImageResult result(generated(jpeg), "Go creative", &w.root);
    w.show();
    QTest::mouseClick(result.shareButton(), Qt::LeftButton);
    EXPECT_TRUE(result.shareMenu()->isVisible());
    result.shareMenu()->hide();
    w.destinations->saveTo = std::filesystem::path(dir.path().toStdString()) / "saved.jpg";
    EXPECT_TRUE(result.shareMenu()->saveAsFile());
    EXPECT_EQ(w.destinations->suggested, std::vector<QString>{"Go creative.jpg"});
    std::ifstream in(*w.destinations->saveTo, std::ios::binary);
    const std::vector<std::uint8_t> saved((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, jpeg);
}

} // namespace
} // namespace orlune
