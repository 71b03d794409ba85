/*
 * Shows the difference between two texts as one wrapped paragraph. content() turns the segments
 * once into the drawn text, the position of each run and a spoken label, and the widget keeps that
 * result unchanged. Measuring and painting each build a fresh QTextLayout from it and share
 * layOut(), so both break lines by the same rules.
 */
#include "OrluneUI/Content/Transcript/DiffText.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace orlune {
namespace {

// Lays the text out at `width`; its height.
double layOut(QTextLayout& layout, double width) {
    // Breaks inside a word only when the word alone is wider than the line, so a long word wraps
    // instead of running past the edge.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width must be set before height() is read, because it decides which text the line
        // takes and so how tall it is.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

DiffText::Content DiffText::content(const std::vector<DiffSegment>& segments) {
    Content c;
    QStringList spoken;
    for (const DiffSegment& segment : segments) {
        // Testing the runs as well as the text puts a separator after a first segment that is
        // empty.
        if (!c.text.isEmpty() || !c.runs.empty()) {
            c.text += QLatin1Char(' ');
        }
        const QString text = QString::fromStdString(segment.text);
        // Positions count QString's UTF-16 units, as QTextLayout expects, not the bytes of the
        // source string. Equal "send it", removed "today" and inserted "now" give "send it today
        // now" with runs at 0, 8 and 14 of lengths 7, 5 and 3, spoken as "send it removed today
        // inserted now".
        c.runs.push_back(
            {static_cast<int>(c.text.size()), static_cast<int>(text.size()), segment.kind});
        c.text += text;
        switch (segment.kind) {
        case DiffSegment::Kind::equal:
            spoken.push_back(text);
            break;
        case DiffSegment::Kind::inserted:
            spoken.push_back(QStringLiteral("inserted ") + text);
            break;
        case DiffSegment::Kind::removed:
            spoken.push_back(QStringLiteral("removed ") + text);
            break;
        }
    }
    c.spokenLabel = spoken.join(QLatin1Char(' '));
    return c;
}

DiffText::DiffText(std::vector<DiffSegment> segments, QWidget* parent)
    : QWidget(parent)
    , content_(content(segments)) {
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setLabel(this, content_.spokenLabel);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

DiffText::DiffText(std::string_view earlier, std::string_view later, QWidget* parent)
    : DiffText(TranscriptDiff::segments(earlier, later), parent) {}

// Prefers a single line up to 480 wide: an advance of 300.4 gives 301, one of 700 gives 480 and
// wraps. Rounding up keeps a fraction of a unit from forcing a second line.
QSize DiffText::sizeHint() const {
    const QFontMetricsF m(OrluneFonts::body());
    const int width =
        static_cast<int>(std::ceil(std::min(m.horizontalAdvance(content_.text), 480.0)));
    return {width, heightForWidth(width)};
}

int DiffText::heightForWidth(int width) const {
    // QTextLayout yields one valid line even for empty text, which would give the widget a line's
    // height.
    if (content_.text.isEmpty()) {
        return 0;
    }
    // Measured without the run formats: they change only colour and strike-out, so the height
    // holds for the painted text as long as both use the same font.
    QTextLayout layout(content_.text, OrluneFonts::body());
    return static_cast<int>(std::ceil(layOut(layout, std::max(1, width))));
}

void DiffText::paintEvent(QPaintEvent*) {
    if (content_.text.isEmpty()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Appearance a = KitEnvironment::appearance(this);
    QTextLayout layout(content_.text, OrluneFonts::body());
    QList<QTextLayout::FormatRange> formats;
    for (const Run& run : content_.runs) {
        QTextCharFormat format;
        switch (run.kind) {
        case DiffSegment::Kind::equal:
            format.setForeground(OrluneColors::textPrimary.resolve(a));
            break;
        case DiffSegment::Kind::inserted:
            format.setForeground(OrluneColors::accent.resolve(a));
            break;
        case DiffSegment::Kind::removed:
            format.setForeground(OrluneColors::textTertiary.resolve(a));
            format.setFontStrikeOut(true);
            break;
        }
        formats.push_back({run.start, run.length, format});
    }
    layout.setFormats(formats);
    layOut(layout, width());
    p.setPen(OrluneColors::textPrimary.resolve(a));
    layout.draw(&p, QPointF(0, 0));
}

} // namespace orlune
