#pragma once

#include "OrluneUI/Kit/Appearance.hpp"
#include "OrluneUI/Kit/KitColor.hpp"

#include <QWidget>
#include <optional>
#include <string>

namespace orlune {

enum class OrluneBadgeTone {
    neutral,
    accent,
    success,
    info,
    inverse,
};

enum class OrluneBadgeEmphasis {
    subtle,
    solid,
};

// The kit's small capsule label: a text, optionally led by a symbol, in one of five tones and
// two emphases. Read as one element whose label is the text.
class OrluneBadge final : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QString text;
        std::optional<std::string> systemImage;
        OrluneBadgeTone tone = OrluneBadgeTone::neutral;
        OrluneBadgeEmphasis emphasis = OrluneBadgeEmphasis::subtle;
        double tracking = 0;
    };
    struct Colors {
        KitColor fill;
        double fillOpacity = 1;
        KitColor text;
        bool operator==(const Colors&) const = default;
    };
    static Colors colors(OrluneBadgeTone tone, OrluneBadgeEmphasis emphasis);

    // The capsule's natural size, and its drawing centred in `rect`.
    static QSizeF naturalSize(const Content& content);
    static void paint(QPainter& painter, const QRectF& rect, const Content& content,
                      Appearance appearance);

    OrluneBadge(QString text, std::optional<std::string> systemImage, OrluneBadgeTone tone,
                OrluneBadgeEmphasis emphasis, double tracking, QWidget* parent = nullptr);
    // "Cleaned up with AI" with "sparkles", success, subtle.
    static OrluneBadge* cleaned(QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
};

// A full-width capsule inviting a click to compare a polished transcript with the spoken words.
// It draws the invitation only; the view that places it provides the tap. In a container
// narrower than the one-line text, the text wraps and the capsule grows taller.
class PolishedCompareHint final : public QWidget {
    Q_OBJECT

public:
    explicit PolishedCompareHint(QWidget* parent = nullptr);
    // The text on one line.
    QSize sizeHint() const override;
    // As narrow as its longest word allows.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Its drawing in `rect`, for lists that paint their rows instead of holding widgets; the
    // text wraps where `rect` is narrower than naturalSize.
    static void paint(QPainter& painter, const QRectF& rect, Appearance appearance);
    // On one line.
    static QSizeF naturalSize();
    // The height it needs at `width`: one line's, or more where the text wraps.
    static double heightAt(double width);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orlune
