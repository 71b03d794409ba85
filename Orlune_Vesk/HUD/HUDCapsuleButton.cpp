#include "Orlune_Vesk/HUD/HUDCapsuleButton.hpp"

#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"

#include <QPainter>
#include <cmath>

namespace orlune {

namespace {

QFont labelFont() {
    return OrluneFonts::sans(12, QFont::Bold, TextStyle::body);
}

} // namespace

HUDCapsuleButton::HUDCapsuleButton(QString title, std::string symbol, std::function<void()> action,
                                   QWidget* parent)
    : KitButton(parent)
    , title_(std::move(title))
    , symbol_(std::move(symbol)) {
    setAction(std::move(action));
    setPressStyle(PressableButtonStyle::silent());
    setFocusRing(1000);
    KitAccessibility::setLabel(this, title_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize HUDCapsuleButton::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(IconTitle::lineWidth(title_, labelFont()) + 24)), 28);
}

void HUDCapsuleButton::paintButton(QPainter& p, const QRectF& rect) {
    p.fillPath(KitShapes::capsule(rect), OrluneColors::heroAccent.resolve(Appearance::dark));
    IconTitle::paintCentered(p, rect, symbol_, title_, labelFont(),
                             OrluneColors::onConfirm.resolve(Appearance::dark), 1.0);
}

} // namespace orlune
