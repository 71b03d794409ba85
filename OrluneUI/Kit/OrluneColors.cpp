#include "OrluneUI/Kit/OrluneColors.hpp"

namespace orlune {

QLinearGradient OrluneColors::heroGradient(const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, heroGradientTop.resolve(Appearance::dark));
    gradient.setColorAt(1, heroGradientBottom.resolve(Appearance::dark));
    return gradient;
}

} // namespace orlune
