#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

namespace orlune {

// Text whose digits all take the widest digit's advance, each centred in its cell, so counters
// and times do not shift as they change (Qt 6.4 cannot switch the font's tabular figures on).
class TabularText {
public:
    // The width the text takes in `font`.
    static double width(const QString& text, const QFont& font);
    // Draws the text with its baseline starting at `origin`.
    static void draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font);
};

} // namespace orlune
