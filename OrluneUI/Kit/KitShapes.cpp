#include "OrluneUI/Kit/KitShapes.hpp"

#include <algorithm>

namespace orlune {

double KitShapes::clampedRadius(const QRectF& rect, double radius) {
    return std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
}

QPainterPath KitShapes::roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double r = clampedRadius(rect, radius);
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath KitShapes::capsule(const QRectF& rect) {
    return roundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}

QRectF KitShapes::strokeInside(const QRectF& rect, double width) {
    const double half = width / 2;
    return rect.adjusted(half, half, -half, -half);
}

} // namespace orlune
