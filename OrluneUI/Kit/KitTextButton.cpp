#include "OrluneUI/Kit/KitTextButton.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QPainter>
#include <cmath>

namespace orlune {

namespace {

// Between the symbol and the title.
constexpr double kSymbolGap = 6;

} // namespace

KitTextButton::KitTextButton(QString title, QFont font, KitColor color,
                             std::function<void()> action, QWidget* parent)
    : KitButton(parent)
    , title_(std::move(title))
    , font_(std::move(font))
    , color_(color) {
    setPressStyle(std::nullopt);
    KitAccessibility::setLabel(this, title_);
    setAction(std::move(action));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KitTextButton::setMinimumHitTarget(double side) {
    minimum_ = side;
    updateGeometry();
}

void KitTextButton::setSymbol(std::string symbol) {
    symbol_ = std::move(symbol);
    updateGeometry();
    update();
}

double KitTextButton::symbolBox() const {
    // Kit fonts are built at 0.75 of their point size; the glyph's box is 1.2 of its size.
    return symbol_.empty() ? 0 : font_.pointSizeF() / 0.75 * 1.2;
}

QSize KitTextButton::sizeHint() const {
    const QSizeF t = KitPainting::lineSize(title_, font_);
    const double lead = symbol_.empty() ? 0 : symbolBox() + kSymbolGap;
    return QSize(static_cast<int>(std::ceil(std::max(lead + t.width() + 4, minimum_))),
                 static_cast<int>(std::ceil(std::max(t.height() + 4, minimum_))));
}

void KitTextButton::paintButton(QPainter& painter, const QRectF& rect) {
    // The plain style fades a disabled button.
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QColor color = resolve(color_);
    if (symbol_.empty()) {
        KitPainting::drawLine(painter, rect, title_, font_, color, Qt::AlignCenter);
        return;
    }
    // Symbol and title as one line, centred together.
    const double box = symbolBox();
    const double text = KitPainting::lineSize(title_, font_).width();
    const double content = box + kSymbolGap + text;
    const double x = rect.center().x() - content / 2;
    OrluneSymbols::paint(painter, QRectF(x, rect.top(), box, rect.height()), symbol_,
                         font_.pointSizeF() / 0.75, font_.weight(), color);
    KitPainting::drawLine(painter,
                          QRectF(x + box + kSymbolGap, rect.top(), text + 1, rect.height()), title_,
                          font_, color, Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace orlune
