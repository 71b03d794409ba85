#include "Orlune_Vesk/HUD/HUDIconButton.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QPainter>

namespace orlune {

HUDIconButton::HUDIconButton(Look look, QString label, std::function<void()> action,
                             QWidget* parent)
    : KitButton(parent)
    , look_(std::move(look)) {
    setAction(std::move(action));
    setPressStyle(PressableButtonStyle::silent());
    setFocusRing(1000);
    KitAccessibility::setLabel(this, label);
    setFixedSize(look_.frame, look_.frame);
}

void HUDIconButton::paintButton(QPainter& p, const QRectF& rect) {
    if (look_.fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(look_.fill);
        p.drawEllipse(rect);
    }
    const QColor color =
        !isEnabled() && look_.disabledColor.isValid() ? look_.disabledColor : look_.color;
    OrluneSymbols::paint(p, rect, look_.symbol, look_.symbolSize, look_.weight, color);
}

} // namespace orlune
