#include "OrluneUI/Content/IconTitle.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>

namespace orlune {

double IconTitle::symbolSize(const QFont& font) {
    // Kit fonts are built at 0.75 of their point size (one point is one pixel at 96 dpi).
    return font.pointSizeF() / 0.75;
}

double IconTitle::lineWidth(const QString& title, const QFont& font) {
    return symbolSize(font) * 1.2 + gap + KitPainting::lineSize(title, font).width();
}

void IconTitle::paintCentered(QPainter& p, const QRectF& rect, const std::string& symbol,
                              const QString& title, QFont font, const QColor& color,
                              double minimumScale) {
    const double glyph = symbolSize(font) * 1.2;
    const double room = std::max(0.0, rect.width() - glyph - gap);
    font = KitPainting::shrunkToFit(title, font, room, minimumScale);
    const double text = std::min(room, KitPainting::lineSize(title, font).width());
    const double content = glyph + gap + text;
    double x = rect.center().x() - content / 2;
    OrluneSymbols::paint(p, QRectF(x, rect.top(), glyph, rect.height()), symbol, symbolSize(font),
                         font.weight(), color);
    x += glyph + gap;
    KitPainting::drawLine(p, QRectF(x, rect.top(), text + 1, rect.height()), title, font, color);
}

IconTitleLabel::IconTitleLabel(std::string symbol, QString title, QFont font, KitColor color,
                               QWidget* parent)
    : QWidget(parent) {
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setLabel(this, title);
    KitAccessibility::setCombined(this, true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(IconTitle::gap));
    symbol_ =
        new SymbolView(std::move(symbol), IconTitle::symbolSize(font), font.weight(), color, this);
    row->addWidget(symbol_, 0, Qt::AlignTop);
    title_ = new KitLabel(title, font, color, this);
    row->addWidget(title_, 1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void IconTitleLabel::setTitle(const QString& title) {
    title_->setText(title);
    KitAccessibility::setLabel(this, title);
}

void IconTitleLabel::setSymbol(std::string symbol) {
    symbol_->setSymbol(std::move(symbol));
}

void IconTitleLabel::setColor(KitColor color) {
    symbol_->setColor(color);
    title_->setColor(color);
}

} // namespace orlune
