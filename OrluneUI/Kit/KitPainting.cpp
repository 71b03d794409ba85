#include "OrluneUI/Kit/KitPainting.hpp"

#include "Core/Async/ContinuousClock.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <chrono>
#include <cmath>

namespace orlune {

QFont KitPainting::tracked(QFont font, double tracking) {
    if (tracking != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    }
    return font;
}

QSizeF KitPainting::lineSize(const QString& text, const QFont& font) {
    const QFontMetricsF m(font);
    return {m.horizontalAdvance(text), m.height()};
}

double KitPainting::wrappedHeight(const QString& text, const QFont& font, double width) {
    const QFontMetricsF m(font);
    if (width <= 0) {
        return m.height();
    }
    return std::max(m.height(),
                    m.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height());
}

void KitPainting::drawLine(QPainter& painter, const QRectF& rect, const QString& text,
                           const QFont& font, const QColor& color, Qt::Alignment alignment) {
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF m(font);
    painter.drawText(rect, static_cast<int>(alignment) | Qt::TextSingleLine,
                     m.elidedText(text, Qt::ElideRight, rect.width() + 0.5));
    painter.restore();
}

void KitPainting::drawWrapped(QPainter& painter, const QRectF& rect, const QString& text,
                              const QFont& font, const QColor& color) {
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    painter.restore();
}

void KitPainting::drawSpinner(QPainter& painter, QPointF centre, double radius, const QColor& color,
                              double turns) {
    painter.save();
    QPen pen(color, std::max(1.5, radius / 4));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const int start = static_cast<int>(-turns * 360 * 16);
    painter.drawArc(box, start, 270 * 16);
    painter.restore();
}

double KitPainting::spinnerTurns() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        ContinuousClock::now().time_since_epoch())
                        .count();
    return static_cast<double>(ms % 1000) / 1000.0;
}

QFont KitPainting::shrunkToFit(const QString& text, QFont font, double width, double minimumScale) {
    const double base = font.pointSizeF();
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural <= width || natural <= 0) {
        return font;
    }
    const double scale = std::max(minimumScale, width / natural);
    font.setPointSizeF(base * scale);
    return font;
}

} // namespace orlune
