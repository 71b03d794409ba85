#include "OrluneUI/Content/Library/LibraryCardPainter.hpp"

#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"
#include "OrluneUI/Content/Library/LibraryCardLook.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneBadge.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace orlune {
namespace {

constexpr double kSnippetLineSpacing = 2;
// The pin glyph's box: symbols are drawn in a box 1.2 times their point size.
constexpr double kPinBox = LibraryCardLook::kPinSize * 1.2;

QString q(const std::string& s) {
    QString text = QString::fromStdString(s);
    // QTextLayout breaks lines only at a line separator.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

struct Wrapped {
    std::vector<LibraryCardGeometry::Line> lines;
    double height = 0;
};

// `text` wrapped at `width` from `top`, at most `limit` lines (0: no limit); the last line
// shown ends in an ellipsis when there was more. An empty text takes no height (the gaps around
// its row stay).
Wrapped wrap(const QString& text, const QFont& font, double left, double top, double width,
             int limit, double lineSpacing) {
    Wrapped out;
    const QFontMetricsF metrics(font);
    const double advance = metrics.height() + lineSpacing;
    if (text.isEmpty()) {
        return out;
    }
    // Most titles and meta lines fit on one line: no line breaking needed; a one-line limit
    // only cuts.
    if (!text.contains(QChar::LineSeparator) &&
        (limit == 1 || metrics.horizontalAdvance(text) <= width)) {
        out.lines.push_back({metrics.elidedText(text, Qt::ElideRight, width),
                             QPointF(left, top + metrics.ascent()),
                             {}});
        out.height = metrics.height();
        return out;
    }
    // No character is narrower than a seventh of the line height, so a long text is cut to what
    // its shown lines can hold (and one more) before it is laid out.
    QString shown = text;
    if (limit > 0) {
        const double perLine = width / std::max(1.0, metrics.height() / 7);
        auto cut = static_cast<qsizetype>(static_cast<double>(limit) * (perLine + 1)) + 1;
        if (cut < shown.size()) {
            if (shown.at(cut - 1).isHighSurrogate()) {
                --cut;
            }
            shown.truncate(cut);
        }
    }
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> spans;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        spans.emplace_back(line.textStart(), line.textLength());
        if (limit > 0 && static_cast<int>(spans.size()) > limit) {
            break;
        }
    }
    layout.endLayout();
    // Cut when more lines came than the limit, or when the text was cut short above (a run of
    // zero-width marks can hold more characters on a line than the bound says).
    const bool cut =
        (limit > 0 && static_cast<int>(spans.size()) > limit) || shown.size() < text.size();
    const std::size_t count =
        limit > 0 ? std::min(spans.size(), static_cast<std::size_t>(limit)) : spans.size();
    for (std::size_t i = 0; i < count; ++i) {
        QString piece = shown.mid(spans[i].first, spans[i].second);
        if (cut && i + 1 == count) {
            QString rest = shown.mid(spans[i].first);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            // The ellipsis goes on even when the rest would fit: there was more after it.
            piece = metrics.elidedText(rest.trimmed() + QChar(0x2026), Qt::ElideRight, width);
        }
        piece.remove(QChar::LineSeparator);
        out.lines.push_back(
            {piece, QPointF(left, top + static_cast<double>(i) * advance + metrics.ascent())});
    }
    out.height = static_cast<double>(count) * metrics.height() +
                 static_cast<double>(std::max<std::size_t>(count, 1) - 1) * lineSpacing;
    return out;
}

void drawLines(QPainter& p, const std::vector<LibraryCardGeometry::Line>& lines, QPointF origin,
               const QFont& font, const QColor& color) {
    p.setFont(font);
    p.setPen(color);
    const double ascent = QFontMetricsF(font).ascent();
    for (const auto& line : lines) {
        if (line.shaped.text() != line.text) {
            line.shaped.setText(line.text);
            line.shaped.setTextFormat(Qt::PlainText);
            line.shaped.prepare(p.transform(), font);
        }
        p.drawStaticText(origin + line.origin - QPointF(0, ascent), line.shaped);
    }
}

} // namespace

LibraryCardGeometry LibraryCardPainter::layOut(const LibraryCardData& data, LibraryLayout layout,
                                               double width) {
    const LibraryCardLook look = LibraryCardLook::of(layout);
    LibraryCardGeometry g;
    g.width = width;
    const double left = look.padding;
    const double contentWidth = std::max(1.0, width - 2 * look.padding);
    double y = look.padding;

    // Heading: the title, then the pin at the trailing edge on the first line's baseline.
    const double titleWidth =
        data.pinned ? std::max(1.0, contentWidth - OrluneSpacing::xs - kPinBox) : contentWidth;
    const Wrapped title =
        wrap(q(data.resolvedTitle), look.titleFont, left, y, titleWidth, look.titleLineLimit, 0);
    g.title = title.lines;
    if (data.pinned) {
        const QFontMetricsF m(look.titleFont);
        const double baseline = y + m.ascent();
        // Centred on the lower-case letters of the first line, as a symbol sits on a baseline.
        const double middle = baseline - m.xHeight() / 2;
        g.pin = QRectF(left + contentWidth - kPinBox, middle - kPinBox / 2, kPinBox, kPinBox);
    }
    y += title.height;

    if (LibraryCardLook::showsSnippet(data, layout)) {
        y += look.spacing;
        const Wrapped snippet = wrap(q(data.snippet), OrluneFonts::subheadline(), left, y,
                                     contentWidth, look.snippetLineLimit, kSnippetLineSpacing);
        g.snippet = snippet.lines;
        y += snippet.height;
    }

    y += look.spacing;
    Wrapped meta = wrap(q(data.meta), OrluneFonts::caption(), left, 0, contentWidth, 0, 0);
    if (look.spaceBeforeMeta) {
        // The meta line sits at the bottom of a stack at least this tall.
        y = std::max(y, look.padding + look.minimumContentHeight - meta.height);
    }
    for (auto& line : meta.lines) {
        line.origin.ry() += y;
    }
    g.meta = std::move(meta.lines);
    y += meta.height;

    if (LibraryCardLook::showsPlayer(data, layout)) {
        y += look.spacing;
        g.player = QRectF(left, y, contentWidth, AudioPlayerView::restingHeight());
        y += g.player->height();
    }
    if (LibraryCardLook::showsHint(data, layout)) {
        y += look.spacing;
        g.hint = QRectF(left, y, contentWidth, PolishedCompareHint::heightAt(contentWidth));
        y += g.hint->height();
    }
    g.height = std::ceil(y + look.padding);
    return g;
}

void LibraryCardPainter::paint(QPainter& p, QPointF origin, const LibraryCardGeometry& g,
                               const LibraryCardData& data, LibraryLayout layout, Appearance a,
                               Options options) {
    const LibraryCardLook look = LibraryCardLook::of(layout);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF card(origin, QSizeF(g.width, g.height));
    p.fillPath(KitShapes::roundedRect(card, LibraryCardLook::kCornerRadius),
               OrluneColors::surface.resolve(a));
    drawLines(p, g.title, origin, look.titleFont, OrluneColors::textPrimary.resolve(a));
    if (g.pin) {
        OrluneSymbols::paint(p, g.pin->translated(origin), "pin.fill", LibraryCardLook::kPinSize,
                             OrluneIconWeight::standard, OrluneColors::accent.resolve(a));
    }
    drawLines(p, g.snippet, origin, OrluneFonts::subheadline(),
              OrluneColors::textSecondary.resolve(a));
    drawLines(p, g.meta, origin, OrluneFonts::caption(), OrluneColors::textTertiary.resolve(a));
    if (g.player && options.paintsPlayer) {
        AudioPlayerView::paintAtRest(p, g.player->translated(origin), data.audioDuration, a);
    }
    if (g.hint) {
        PolishedCompareHint::paint(p, g.hint->translated(origin), a);
    }
    if (options.focused) {
        const QRectF ring = card.adjusted(-FocusRing::kOffset, -FocusRing::kOffset,
                                          FocusRing::kOffset, FocusRing::kOffset);
        p.setPen(QPen(OrluneColors::info.resolve(a), FocusRing::kWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(KitShapes::roundedRect(KitShapes::strokeInside(ring, FocusRing::kWidth),
                                          LibraryCardLook::kCornerRadius));
    }
    p.restore();
}

} // namespace orlune
