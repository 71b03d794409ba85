#include "OrluneUI/Kit/FadedShadowEffect.hpp"

#include <QPainter>

namespace orlune {

FadedShadowEffect::FadedShadowEffect(const OrluneShadow& shadow, QObject* parent)
    : QGraphicsDropShadowEffect(parent) {
    setBlurRadius(shadow.radius);
    setOffset(shadow.x, shadow.y);
    setColor(shadow.color.resolve(Appearance::light, shadow.opacity));
}

void FadedShadowEffect::setOpacity(double opacity) {
    if (opacity == opacity_) {
        return;
    }
    opacity_ = opacity;
    update();
}

void FadedShadowEffect::draw(QPainter* painter) {
    painter->save();
    painter->setOpacity(painter->opacity() * opacity_);
    QGraphicsDropShadowEffect::draw(painter);
    painter->restore();
}

} // namespace orlune
