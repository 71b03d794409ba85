#include "OrluneUI/Content/Reshape/ReshapeImageResult.hpp"

#include "Cleanup/Images/ImageAPIError.hpp"
#include "Cleanup/Images/ImageAPIResponse.hpp"
#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/ShareMenu.hpp"

#include <QBuffer>
#include <QGridLayout>
#include <QImageReader>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orlune {

const QList<QByteArray>& DecodedReshapeImage::allowedFormats() {
    static const QList<QByteArray> formats{"png", "jpeg"};
    return formats;
}

int DecodedReshapeImage::allocationLimitMiB(QSize size, QImage::Format format) {
    // What Qt's PNG and JPEG readers decode into at the widest: 64 bits a pixel.
    constexpr std::uint64_t widestBits = 64;
    const std::uint64_t bits =
        format == QImage::Format_Invalid
            ? widestBits
            : static_cast<std::uint64_t>(QImage::toPixelFormat(format).bitsPerPixel());
    // Lines padded to 32 bits, as QImage keeps them.
    const std::uint64_t line =
        (static_cast<std::uint64_t>(std::max(size.width(), 0)) * bits + 31) / 32 * 4;
    const std::uint64_t bytes = line * static_cast<std::uint64_t>(std::max(size.height(), 0));
    return static_cast<int>(std::max<std::uint64_t>(1, (bytes + (1u << 20) - 1) >> 20));
}

namespace {

// Qt's allocation limit is process-wide: set for one read and given back afterwards.
class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(int mebibytes)
        : before_(QImageReader::allocationLimit()) {
        QImageReader::setAllocationLimit(mebibytes);
    }
    ~ScopedAllocationLimit() { QImageReader::setAllocationLimit(before_); }
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

private:
    int before_;
};

} // namespace

std::optional<DecodedReshapeImage>
DecodedReshapeImage::decode(const std::vector<std::uint8_t>& data) {
    if (data.empty() || data.size() > ImageAPIResponse::maximumImageBytes) {
        return std::nullopt;
    }
    // The structure first, without decoding a pixel: one complete PNG or JPEG within the caps.
    try {
        ImageAPIResponse::validateImage(data);
    } catch (const ImageAPIError&) {
        return std::nullopt;
    }
    DecodedReshapeImage out;
    out.encoded_ =
        QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&out.encoded_);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (!allowedFormats().contains(format)) {
        return std::nullopt;
    }
    // Exactly what this picture needs in the form it decodes into: the header's size is within
    // the pixel cap (validateImage), a 16-bit PNG takes twice the bytes of an 8-bit one.
    const ScopedAllocationLimit limit(allocationLimitMiB(reader.size(), reader.imageFormat()));
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    out.image_ = std::move(image);
    out.format_ = format;
    return out;
}

QString DecodedReshapeImage::extension() const {
    return format_ == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format_);
}

ReshapeImageView::ReshapeImageView(QImage image, QString title, QWidget* parent)
    : QWidget(parent)
    , image_(std::move(image)) {
    KitAccessibility::setRole(this, QAccessible::Graphic);
    KitAccessibility::setLabel(this, title + QStringLiteral(" diagram"));
    KitAccessibility::setIdentifier(this, QStringLiteral("reshape.image"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRectF ReshapeImageView::fittedRect(const QSizeF& image, const QRectF& frame) {
    if (image.isEmpty() || frame.isEmpty()) {
        return {};
    }
    const double scale = std::min(frame.width() / image.width(), frame.height() / image.height());
    const QSizeF size = image * scale;
    return QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QSize ReshapeImageView::sizeHint() const {
    const int width = 320;
    return QSize(width, heightForWidth(width));
}

int ReshapeImageView::heightForWidth(int width) const {
    if (image_.isNull() || image_.width() == 0) {
        return width;
    }
    return static_cast<int>(
        std::ceil(static_cast<double>(width) * image_.height() / image_.width()));
}

void ReshapeImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    const QPainterPath shape = KitShapes::roundedRect(frame, OrluneRadius::lg);
    p.fillPath(shape, OrluneColors::surface.resolve(KitEnvironment::appearance(this)));
    const QRectF target = fittedRect(QSizeF(image_.size()), frame);
    if (target.isEmpty()) {
        return;
    }
    // Scaled with smooth filtering once per size and pixel ratio, then drawn as it is.
    const double ratio = devicePixelRatioF();
    const QSize pixels = (target.size() * ratio).toSize();
    if (scaled_.isNull() || scaledFor_ != pixels || scaledAtRatio_ != ratio) {
        scaled_ = QPixmap::fromImage(
            image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaled_.setDevicePixelRatio(ratio);
        scaledFor_ = pixels;
        scaledAtRatio_ = ratio;
        ++scaleCount_;
    }
    p.setClipPath(shape);
    p.drawPixmap(target.topLeft(), scaled_);
}

ReshapeImageResult::ReshapeImageResult(GeneratedImage image, QString title, QWidget* parent)
    : QWidget(parent)
    , decoded_(DecodedReshapeImage::decode(image.data))
    , title_(std::move(title))
    , copied_(this, [this](bool) { refreshCopy(); }) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(static_cast<int>(OrluneSpacing::md));
    if (!decoded_) {
        failure_ = new IconTitleLabel("photo", failureText(),
                                      OrluneFonts::sans(15, QFont::Normal, TextStyle::subheadline),
                                      OrluneColors::danger, this);
        stack->addWidget(failure_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return;
    }
    view_ = new ReshapeImageView(decoded_->image(), title_, this);
    stack->addWidget(view_, 1);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(static_cast<int>(OrluneSpacing::xs));
    grid->setVerticalSpacing(static_cast<int>(OrluneSpacing::xs));
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    copy_ = new ReshapeActionButton(
        {QStringLiteral("Copy"), "doc.on.doc"}, {}, [this] { copyImage(); }, this);
    KitAccessibility::setIdentifier(copy_, QStringLiteral("reshape.copyImage"));
    shareMenu_ = new ShareMenu(ShareContent::ofImage(decoded_->image(), decoded_->encoded(),
                                                     decoded_->extension(), title_),
                               this);
    share_ = new ReshapeActionButton(
        {QStringLiteral("Share"), "square.and.arrow.up"}, {},
        [this] { shareMenu_->popUpBelow(share_); }, this);
    KitAccessibility::setIdentifier(share_, QStringLiteral("reshape.shareImage"));
    grid->addWidget(copy_, 0, 0);
    grid->addWidget(share_, 0, 1);
    stack->addLayout(grid);
}

ReshapeImageResult::~ReshapeImageResult() = default;

QString ReshapeImageResult::failureText() {
    return QStringLiteral("Couldn't show this image. Nothing was changed; try again.");
}

bool ReshapeImageResult::copyImage() {
    if (!decoded_) {
        return false;
    }
    // The picture decoded at first sight; a write that did not take must not read "Copied".
    const bool copied = ShareServices::of(this).clipboard->writeImage(decoded_->image());
    if (copied) {
        copied_.show();
    }
    return copied;
}

void ReshapeImageResult::refreshCopy() {
    if (copy_ != nullptr) {
        copy_->setLabel({copied_.isShowing() ? QStringLiteral("Copied") : QStringLiteral("Copy"),
                         "doc.on.doc"});
    }
}

} // namespace orlune
