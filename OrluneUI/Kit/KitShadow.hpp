#pragma once

#include "OrluneUI/Kit/OrluneShadow.hpp"

#include <QPainterPath>
#include <QRectF>

class QPainter;
class QWidget;

namespace orlune {

// Draws OrluneShadow presets: under a whole widget (a drop-shadow effect, which may spill past
// the widget's frame into its parent) or under a shape painted inside a widget.
class KitShadow {
public:
    static void apply(QWidget* widget, const OrluneShadow& shadow);
    // The shadow of `card` (a rounded rectangle of `radius`) painted behind it by the nearest
    // ancestor above its parent with room for it, for a card whose own parent is no larger than
    // the card and would cut the blur into hard bands (a settings group's card, a sheet's
    // section). It follows the card's place, size and visibility, and finds its ground again
    // when the card or a widget above it is moved to another parent or resized.
    static void castBehind(QWidget* card, const OrluneShadow& shadow, double radius);
    // Paints the blurred shadow of `shape` (clipped to the painter's device).
    static void paint(QPainter& painter, const QPainterPath& shape, const OrluneShadow& shadow);
    // The same for a rounded rectangle that is then filled (the shadow's middle, which the shape
    // covers, is left out), from pieces of a blurred tile made once per radius, shadow and pixel
    // ratio and copied along the edges: cheap enough for every row of a long list.
    static void paintRoundedRect(QPainter& painter, const QRectF& rect, double radius,
                                 const OrluneShadow& shadow);
    // How far the shadow of a shape reaches past it on each side (before its offset).
    static double reach(const OrluneShadow& shadow);
};

} // namespace orlune
