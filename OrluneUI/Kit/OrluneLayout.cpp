/*
 * Places a width-limited column mid-container at full height: a 1000-wide container and a 720
 * limit leave 140 each side.
 */
#include "OrluneUI/Kit/OrluneLayout.hpp"

#include <algorithm>

namespace orlune {

QRectF OrluneLayout::contentRect(const QRectF& container, double maxWidth) {
    const double width = std::clamp(maxWidth, 0.0, container.width());
    const double left = container.left() + (container.width() - width) / 2;
    return QRectF(left, container.top(), width, container.height());
}

} // namespace orlune
