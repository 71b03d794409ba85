#pragma once

#include "OrluneUI/Kit/Appearance.hpp"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QStyleOptionViewItem;

namespace orlune {

// Drawing shared by the rows and cards of the personalization panes' delegates.
class PanePainting {
public:
    // A capsule around one line of `text`, `padding` points at the sides and `vertical` above
    // and below.
    static QSizeF capsuleSize(const QString& text, const QFont& font, double padding,
                              double vertical);
    static void paintCapsule(QPainter& painter, const QRectF& rect, const QString& text,
                             const QFont& font, const QColor& textColor, const QColor& fill);
    // The kit's focus ring around `shape`: 2 points wide, 4 points outside it.
    static void paintFocusRing(QPainter& painter, const QRectF& shape, double cornerRadius,
                               Appearance appearance);
    // Where a click counts for a painted button: its rectangle grown, about its centre, to the
    // kit's 44-point minimum hit target.
    static QRectF hitArea(const QRectF& button);
    // The appearance of the view a row is painted in.
    static Appearance appearance(const QStyleOptionViewItem& option);
    // Whether the row has the keyboard focus of its view.
    static bool hasFocus(const QStyleOptionViewItem& option);
};

} // namespace orlune
