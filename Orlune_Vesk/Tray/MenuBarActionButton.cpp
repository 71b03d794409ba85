#include "Orlune_Vesk/Tray/MenuBarActionButton.hpp"

#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"

#include <QPainter>
#include <cmath>

namespace orlune {

MenuBarActionButton::MenuBarActionButton(QString title, std::string symbol, bool prominent,
                                         std::function<void()> action, QWidget* parent)
    : KitButton(parent)
    , title_(std::move(title))
    , symbol_(std::move(symbol))
    , prominent_(prominent) {
    setAction(std::move(action));
    setPressStyle(PressableButtonStyle::silent());
    setFocusRing(OrluneRadius::pill);
    KitAccessibility::setLabel(this, title_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont MenuBarActionButton::labelFont() {
    return OrluneFonts::sans(14, QFont::DemiBold, TextStyle::body);
}

QSize MenuBarActionButton::sizeHint() const {
    const QFont font = labelFont();
    const double line = KitPainting::lineSize(title_, font).height();
    return QSize(static_cast<int>(std::ceil(IconTitle::lineWidth(title_, font) + 24)),
                 static_cast<int>(std::ceil(line + kVerticalPadding * 2)));
}

QSize MenuBarActionButton::minimumSizeHint() const {
    return sizeHint();
}

void MenuBarActionButton::paintButton(QPainter& p, const QRectF& rect) {
    p.fillPath(KitShapes::roundedRect(rect, OrluneRadius::lg),
               resolve(prominent_ ? OrluneColors::accent : OrluneColors::surface));
    IconTitle::paintCentered(
        p, rect, symbol_, title_, labelFont(),
        resolve(prominent_ ? OrluneColors::onAccent : OrluneColors::textPrimary), 1.0);
}

} // namespace orlune
