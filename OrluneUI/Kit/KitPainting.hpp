#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace orlune {

// Text and spinner drawing shared by the kit's painted controls.
class KitPainting {
public:
    // The font with `tracking` points of extra letter spacing.
    static QFont tracked(QFont font, double tracking);
    // The size of one line of `text`.
    static QSizeF lineSize(const QString& text, const QFont& font);
    // The height `text` takes wrapped at `width`.
    static double wrappedHeight(const QString& text, const QFont& font, double width);
    // One line in `rect`, elided at the end when too long.
    static void drawLine(QPainter& painter, const QRectF& rect, const QString& text,
                         const QFont& font, const QColor& color,
                         Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    // Wrapped text from the top of `rect`.
    static void drawWrapped(QPainter& painter, const QRectF& rect, const QString& text,
                            const QFont& font, const QColor& color);
    // A small indeterminate spinner: a three-quarter arc turned by `turns` (0...1).
    static void drawSpinner(QPainter& painter, QPointF centre, double radius, const QColor& color,
                            double turns);
    // The spinner's phase for now, one turn a second.
    static double spinnerTurns();
    // The font shrunk (down to `minimumScale`) until `text` fits `width`.
    static QFont shrunkToFit(const QString& text, QFont font, double width, double minimumScale);
};

} // namespace orlune
