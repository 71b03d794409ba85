#include "OrluneUI/Kit/KitTextButton.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"

#include <QPainter>
#include <cmath>

namespace orlune {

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

QSize KitTextButton::sizeHint() const {
    const QSizeF t = KitPainting::lineSize(title_, font_);
    return QSize(static_cast<int>(std::ceil(std::max(t.width() + 4, minimum_))),
                 static_cast<int>(std::ceil(std::max(t.height() + 4, minimum_))));
}

void KitTextButton::paintButton(QPainter& painter, const QRectF& rect) {
    // The plain style fades a disabled button.
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    KitPainting::drawLine(painter, rect, title_, font_, resolve(color_), Qt::AlignCenter);
}

} // namespace orlune
