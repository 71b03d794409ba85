#pragma once

#include "OrluneUI/Kit/OrluneShadow.hpp"

#include <QPainterPath>

class QPainter;
class QWidget;

namespace orlune {

// Draws OrluneShadow presets: under a whole widget (a drop-shadow effect, which may spill past
// the widget's frame into its parent) or under a shape painted inside a widget.
class KitShadow {
public:
    static void apply(QWidget* widget, const OrluneShadow& shadow);
    // Paints the blurred shadow of `shape` (clipped to the painter's device).
    static void paint(QPainter& painter, const QPainterPath& shape, const OrluneShadow& shadow);
};

} // namespace orlune
