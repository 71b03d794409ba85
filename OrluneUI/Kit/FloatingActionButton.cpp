#include "OrluneUI/Kit/FloatingActionButton.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QPainter>
#include <QPainterPath>

namespace orlune {

FloatingActionButton::FloatingActionButton(std::string systemImage, KitColor background,
                                           KitColor foreground, QString accessibilityLabel,
                                           std::function<void()> action, QWidget* parent)
    : KitButton(parent)
    , systemImage_(std::move(systemImage))
    , background_(background)
    , foreground_(foreground) {
    KitAccessibility::setLabel(this, accessibilityLabel);
    setAction(std::move(action));
    setFocusRing(OrluneRadius::pill);
    const int side = static_cast<int>(OrluneSize::floatingActionButton);
    setFixedSize(side, side);
    KitShadow::apply(this, OrluneShadow::floating);
}

QSize FloatingActionButton::sizeHint() const {
    const int side = static_cast<int>(OrluneSize::floatingActionButton);
    return QSize(side, side);
}

void FloatingActionButton::paintButton(QPainter& p, const QRectF& rect) {
    QPainterPath circle;
    circle.addEllipse(rect);
    p.fillPath(circle, resolve(background_));
    OrluneSymbols::paint(p, rect, systemImage_, OrluneIconSize::xl, OrluneIconWeight::standard,
                         resolve(foreground_));
}

} // namespace orlune
