#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"

#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"

#include <QPainter>
#include <cmath>

namespace orlune {

ReshapeActionStyle::Colors ReshapeActionStyle::colors() const {
    if (isProminent) {
        return {OrluneColors::background, OrluneColors::textPrimary, OrluneColors::textPrimary, 0};
    }
    return {OrluneColors::textPrimary, std::nullopt, OrluneColors::textPrimary, 0.25};
}

ReshapeActionButton::ReshapeActionButton(ReshapeActionLabel label, ReshapeActionStyle style,
                                         std::function<void()> action, QWidget* parent)
    : KitButton(parent)
    , style_(style) {
    // The pressed look is this style's own: 80 %, not the kit's shrinking.
    setPressStyle(std::nullopt);
    setFocusRing(OrluneRadius::lg);
    setAction(std::move(action));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLabel(std::move(label));
}

void ReshapeActionButton::setLabel(ReshapeActionLabel label) {
    label_ = std::move(label);
    KitAccessibility::setLabel(this, label_.title);
    updateGeometry();
    update();
}

QFont ReshapeActionButton::labelFont() {
    return OrluneFonts::sans(15, QFont::DemiBold, TextStyle::body);
}

QSize ReshapeActionButton::sizeHint() const {
    const double width = IconTitle::lineWidth(label_.title, labelFont()) + 2 * OrluneSpacing::sm;
    return QSize(static_cast<int>(std::ceil(width)),
                 static_cast<int>(OrluneSize::minimumHitTarget));
}

QSize ReshapeActionButton::minimumSizeHint() const {
    // A cell may be narrower than its title: the title shrinks and is then cut.
    return QSize(static_cast<int>(2 * OrluneSpacing::sm),
                 static_cast<int>(OrluneSize::minimumHitTarget));
}

void ReshapeActionButton::paintButton(QPainter& p, const QRectF& rect) {
    if (isDown()) {
        p.setOpacity(p.opacity() * kPressedOpacity);
    }
    const ReshapeActionStyle::Colors c = style_.colors();
    const QPainterPath shape = KitShapes::roundedRect(rect, OrluneRadius::lg);
    if (c.fill) {
        p.fillPath(shape, resolve(*c.fill));
    }
    paintHoverWash(p, shape);
    if (c.borderOpacity > 0) {
        p.setPen(QPen(resolve(c.border, c.borderOpacity), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(KitShapes::roundedRect(KitShapes::strokeInside(rect, 1), OrluneRadius::lg));
    }
    const QRectF content = rect.adjusted(OrluneSpacing::sm, 0, -OrluneSpacing::sm, 0);
    IconTitle::paintCentered(p, content, label_.systemImage, label_.title, labelFont(),
                             resolve(c.foreground), kMinimumScale);
}

} // namespace orlune
