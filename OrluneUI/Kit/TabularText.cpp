#include "OrluneUI/Kit/TabularText.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace orlune {
namespace {

double digitAdvance(const QFontMetricsF& metrics) {
    double widest = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d) {
        widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
    }
    return widest;
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

double TabularText::width(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    const double cell = digitAdvance(metrics);
    double total = 0;
    for (const QChar c : text) {
        total += isDigit(c) ? cell : metrics.horizontalAdvance(c);
    }
    return total;
}

void TabularText::draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    const double cell = digitAdvance(metrics);
    painter.save();
    painter.setFont(font);
    double x = origin.x();
    for (const QChar c : text) {
        const double advance = metrics.horizontalAdvance(c);
        if (isDigit(c)) {
            painter.drawText(QPointF(x + (cell - advance) / 2, origin.y()), QString(c));
            x += cell;
        } else {
            painter.drawText(QPointF(x, origin.y()), QString(c));
            x += advance;
        }
    }
    painter.restore();
}

} // namespace orlune
