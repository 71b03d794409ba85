#include "OrluneUI/Kit/KitCard.hpp"

#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"

#include <QPainter>

namespace orlune {

KitCard::KitCard(Style style, QWidget* parent)
    : QWidget(parent)
    , style_(style) {}

void KitCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = KitEnvironment::appearance(this);
    const QRectF r = QRectF(rect());
    p.fillPath(KitShapes::roundedRect(r, style_.radius),
               style_.fill.resolve(a, style_.fillOpacity));
    if (style_.border) {
        p.setPen(QPen(style_.border->resolve(a, style_.borderOpacity), style_.borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(
            KitShapes::roundedRect(KitShapes::strokeInside(r, style_.borderWidth), style_.radius));
    }
}

} // namespace orlune
