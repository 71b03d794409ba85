#include "OrluneUI/Kit/SymbolView.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QPainter>
#include <cmath>

namespace orlune {

SymbolView::SymbolView(std::string name, double size, QFont::Weight weight, KitColor color,
                       QWidget* parent)
    : QWidget(parent)
    , name_(std::move(name))
    , size_(size)
    , weight_(weight)
    , color_(color) {
    KitAccessibility::setHidden(this, true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(std::string name) {
    name_ = std::move(name);
    update();
}

void SymbolView::setColor(KitColor color, double opacity) {
    color_ = color;
    opacity_ = opacity;
    update();
}

void SymbolView::setFrameWidth(double width) {
    frameWidth_ = width;
    updateGeometry();
}

QSize SymbolView::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_ * 1.2));
    const int w = frameWidth_ > 0 ? static_cast<int>(std::ceil(frameWidth_)) : side;
    return QSize(w, side);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    OrluneSymbols::paint(p, QRectF(rect()), name_, size_, weight_,
                         color_.resolve(KitEnvironment::appearance(this), opacity_));
}

} // namespace orlune
