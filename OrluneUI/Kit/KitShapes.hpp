#pragma once

#include <QPainterPath>
#include <QRectF>

namespace orlune {

// The outlines the kit draws. A corner radius larger than half the shorter side is clamped, so
// OrluneRadius::pill gives a capsule and a circle on a square.
class KitShapes {
public:
    static double clampedRadius(const QRectF& rect, double radius);
    static QPainterPath roundedRect(const QRectF& rect, double radius);
    static QPainterPath capsule(const QRectF& rect);
    // The outline of a `width` stroke lying wholly inside `rect` (a border drawn inside).
    static QRectF strokeInside(const QRectF& rect, double width);
};

} // namespace orlune
