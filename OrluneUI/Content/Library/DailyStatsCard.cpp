#include "OrluneUI/Content/Library/DailyStatsCard.hpp"

#include "Core/Text/NumberFormat.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "OrluneUI/Kit/TabularText.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace orlune {
namespace {

constexpr double kShrink = 0.6;
// Symbols are drawn in a box 1.2 times their point size.
constexpr double kSymbolBox = OrluneIconSize::sm * 1.2;

QFont figureFont() {
    return OrluneFonts::sansMonospacedDigits(20, QFont::Bold, TextStyle::title2);
}

QFont captionFont() {
    return OrluneFonts::sans(11, QFont::Medium, TextStyle::caption2);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

double contentHeight() {
    return kSymbolBox + OrluneSpacing::xxs + QFontMetricsF(figureFont()).height() +
           OrluneSpacing::xxs + QFontMetricsF(captionFont()).height();
}

// One line centred in `rect`, shrunk to fit and then cut.
void drawFitted(QPainter& p, const QRectF& rect, const QString& text, const QFont& font,
                const QColor& color, bool tabular) {
    const QFont fitted = KitPainting::shrunkToFit(text, font, rect.width(), kShrink);
    const QFontMetricsF m(fitted);
    const double width = tabular ? TabularText::width(text, fitted) : m.horizontalAdvance(text);
    p.setPen(color);
    if (width > rect.width() || !tabular) {
        KitPainting::drawLine(p, rect, text, fitted, color, Qt::AlignCenter);
        return;
    }
    const double baseline = rect.center().y() + (m.ascent() - m.descent()) / 2;
    TabularText::draw(p, QPointF(rect.center().x() - width / 2, baseline), text, fitted);
}

} // namespace

std::array<DailyStatsCard::Column, 3>
DailyStatsCard::columnsFor(std::int64_t words, const std::string& timeSaved, std::int64_t streak) {
    return {Column{"text.word.spacing", q(text::formatInteger(words)),
                   words == 1 ? QStringLiteral("word today") : QStringLiteral("words today")},
            Column{"clock.badge.checkmark", q(timeSaved), QStringLiteral("saved typing")},
            Column{"flame.fill", q(text::formatInteger(streak)), QStringLiteral("day streak")}};
}

QString DailyStatsCard::spokenSentence(std::int64_t words, const std::string& timeSaved,
                                       std::int64_t streak) {
    return QStringLiteral("Today: ") + q(text::formatInteger(words)) +
           (words == 1 ? QStringLiteral(" word") : QStringLiteral(" words")) +
           QStringLiteral(" dictated, ") + q(timeSaved) + QStringLiteral(" saved versus typing, ") +
           q(text::formatInteger(streak)) + QStringLiteral("-day streak");
}

DailyStatsCard::DailyStatsCard(std::int64_t words, std::string timeSaved, std::int64_t streak,
                               QWidget* parent)
    : QWidget(parent) {
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setCombined(this, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFigures(words, std::move(timeSaved), streak);
}

void DailyStatsCard::setFigures(std::int64_t words, std::string timeSaved, std::int64_t streak) {
    columns_ = columnsFor(words, timeSaved, streak);
    KitAccessibility::setLabel(this, spokenSentence(words, timeSaved, streak));
    update();
}

QSize DailyStatsCard::sizeHint() const {
    return {420, static_cast<int>(std::ceil(2 * OrluneSpacing::md + contentHeight()))};
}

QSize DailyStatsCard::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

void DailyStatsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Appearance a = KitEnvironment::appearance(this);
    const QRectF r = QRectF(rect());
    p.fillPath(KitShapes::roundedRect(r, OrluneRadius::xl), OrluneColors::surface.resolve(a));
    // Three equal columns between two 1-point rules.
    const double columnWidth = std::max(0.0, (r.width() - 2) / 3);
    const double top = r.top() + (r.height() - contentHeight()) / 2;
    const double figureHeight = QFontMetricsF(figureFont()).height();
    const double captionHeight = QFontMetricsF(captionFont()).height();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const double left = r.left() + static_cast<double>(i) * (columnWidth + 1);
        const Column& c = columns_[i];
        OrluneSymbols::paint(p, QRectF(left, top, columnWidth, kSymbolBox), c.symbol,
                             OrluneIconSize::sm, OrluneIconWeight::standard,
                             OrluneColors::accent.resolve(a));
        const double figureTop = top + kSymbolBox + OrluneSpacing::xxs;
        drawFitted(p, QRectF(left, figureTop, columnWidth, figureHeight), c.figure, figureFont(),
                   OrluneColors::textPrimary.resolve(a), true);
        drawFitted(
            p,
            QRectF(left, figureTop + figureHeight + OrluneSpacing::xxs, columnWidth, captionHeight),
            c.caption, captionFont(), OrluneColors::textSecondary.resolve(a), false);
        if (i + 1 < columns_.size()) {
            p.fillRect(
                QRectF(left + columnWidth, r.center().y() - kDividerHeight / 2, 1, kDividerHeight),
                OrluneColors::divider.resolve(a));
        }
    }
}

} // namespace orlune
