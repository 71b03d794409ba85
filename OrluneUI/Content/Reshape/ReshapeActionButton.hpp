#pragma once

#include "OrluneUI/Kit/KitButton.hpp"

#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace orlune {

// What a reshape action shows: a symbol and a title.
struct ReshapeActionLabel {
    QString title;
    std::string systemImage;
    bool operator==(const ReshapeActionLabel&) const = default;
};

// The look of a reshape action: outlined (the primary text colour on a clear fill with a
// 1-point border at 25 %) or prominent (solid: a primary-text fill with the label in the
// background colour and no border).
struct ReshapeActionStyle {
    bool isProminent = false;

    struct Colors {
        KitColor foreground;
        // None: clear.
        std::optional<KitColor> fill;
        KitColor border;
        double borderOpacity = 0;
        bool operator==(const Colors&) const = default;
    };
    Colors colors() const;

    bool operator==(const ReshapeActionStyle&) const = default;
};

// The one action button of every reshape surface: the label on one line in the sans face at
// 15 points semibold (shrinking to 80 % before it is cut), at least 44 points high, as wide as
// it is offered, in a rounded rectangle of radius 16. While pressed the whole button is drawn
// at 80 %, without animation; keyboard focus shows the kit's ring (radius 16). Read as its
// title; the caller gives the identifier. GUI thread.
class ReshapeActionButton final : public KitButton {
    Q_OBJECT

public:
    ReshapeActionButton(ReshapeActionLabel label, ReshapeActionStyle style,
                        std::function<void()> action, QWidget* parent = nullptr);

    void setLabel(ReshapeActionLabel label);
    const ReshapeActionLabel& label() const { return label_; }
    const ReshapeActionStyle& style() const { return style_; }

    static QFont labelFont();
    static constexpr double kMinimumScale = 0.8;
    static constexpr double kPressedOpacity = 0.8;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    ReshapeActionLabel label_;
    ReshapeActionStyle style_;
};

} // namespace orlune
