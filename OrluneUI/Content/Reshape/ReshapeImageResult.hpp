#pragma once

#include "Core/Transforms/GeneratedImage.hpp"
#include "OrluneUI/Kit/ViewCopyConfirmation.hpp"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <optional>

namespace orlune {

class IconTitleLabel;
class ReshapeActionButton;
class ShareMenu;

// The image a reshape produced, decoded once: only one complete PNG or JPEG (the formats image
// answers hold) within the image answers' size caps, read by QImageReader under an allocation
// limit, so a hostile answer cannot claim gigabytes. Painted from the decoded picture, scaled
// once per size.
class DecodedReshapeImage {
public:
    // The formats decoded, as QImageReader names them.
    static const QList<QByteArray>& allowedFormats();
    // The reader's allocation limit in MiB for a picture of `size` decoded into `format` (a
    // 16-bit PNG takes 8 bytes a pixel); an unknown format counts as the widest.
    static int allocationLimitMiB(QSize size, QImage::Format format);
    // Nothing for bytes that are empty, truncated, too large, of another format or that do not
    // decode.
    static std::optional<DecodedReshapeImage> decode(const std::vector<std::uint8_t>& data);

    const QImage& image() const { return image_; }
    const QByteArray& encoded() const { return encoded_; }
    // "png" or "jpg".
    QString extension() const;

private:
    QImage image_;
    QByteArray encoded_;
    QByteArray format_;
};

// The picture of an image result: scaled to fit at its own aspect ratio, centred on the
// surface colour in a rounded rectangle of radius 16 that takes all the room it is offered.
// Read as "<title> diagram"; identifier "reshape.image".
class ReshapeImageView final : public QWidget {
    Q_OBJECT

public:
    ReshapeImageView(QImage image, QString title, QWidget* parent = nullptr);
    // Where the picture lands in a frame of `size` (letterboxed).
    static QRectF fittedRect(const QSizeF& image, const QRectF& frame);
    // How many times the picture was scaled for drawing (once per size).
    int scaleCount() const { return scaleCount_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QPixmap scaled_;
    QSize scaledFor_;
    double scaledAtRatio_ = 0;
    int scaleCount_ = 0;
};

// The image a reshape produced with Copy and Share under it ("reshape.copyImage",
// "reshape.shareImage"), 16 points apart; bytes that do not decode show only the line
// "Couldn't show this image. Nothing was changed; try again.". Copy puts the picture on the
// clipboard as its only item and reads "Copied" for 1.5 s after the last copy that took.
// Share opens the "Share…" menu: copy, save as a file, open in the default application.
// GUI thread.
class ReshapeImageResult final : public QWidget {
    Q_OBJECT

public:
    ReshapeImageResult(GeneratedImage image, QString title, QWidget* parent = nullptr);
    ~ReshapeImageResult() override;

    static QString failureText();

    bool hasImage() const { return view_ != nullptr; }
    bool copyImage();

    // Null when the bytes did not decode.
    ReshapeImageView* imageView() const { return view_; }
    ReshapeActionButton* copyButton() const { return copy_; }
    ReshapeActionButton* shareButton() const { return share_; }
    ShareMenu* shareMenu() const { return shareMenu_; }
    // Null when the bytes decoded.
    IconTitleLabel* failureLine() const { return failure_; }

private:
    void refreshCopy();

    std::optional<DecodedReshapeImage> decoded_;
    QString title_;
    ReshapeImageView* view_ = nullptr;
    ReshapeActionButton* copy_ = nullptr;
    ReshapeActionButton* share_ = nullptr;
    ShareMenu* shareMenu_ = nullptr;
    IconTitleLabel* failure_ = nullptr;
    ViewCopyConfirmation copied_;
};

} // namespace orlune
