#include "Orlune_Vesk/Panes/History/Detail/DetailDecisionButton.hpp"

#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"

#include <QPainter>
#include <cmath>

namespace orlune {

namespace {

constexpr double kVerticalPadding = 12;
constexpr double kHorizontalPadding = 12;

} // namespace

DetailDecisionButton::DetailDecisionButton(QString title, std::string systemImage, bool isSelected,
                                           std::function<void()> action, QWidget* parent)
    : KitButton(parent)
    , title_(std::move(title))
    , systemImage_(std::move(systemImage))
    , selected_(isSelected) {
    setAction(std::move(action));
    setFocusRing(OrluneRadius::xl);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    KitAccessibility::setLabel(this, title_);
}

void DetailDecisionButton::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    update();
}

QFont DetailDecisionButton::labelFont() {
    return OrluneFonts::sans(14, QFont::DemiBold, TextStyle::body);
}

QSize DetailDecisionButton::sizeHint() const {
    const QFont font = labelFont();
    const double width = IconTitle::lineWidth(title_, font) + 2 * kHorizontalPadding;
    const double line = QFontMetricsF(font).height();
    return QSize(static_cast<int>(std::ceil(width)),
                 static_cast<int>(std::ceil(line + 2 * kVerticalPadding)));
}

void DetailDecisionButton::paintButton(QPainter& p, const QRectF& rect) {
    const QPainterPath shape = KitShapes::roundedRect(rect, OrluneRadius::xl);
    if (selected_) {
        p.fillPath(shape, resolve(OrluneColors::textPrimary));
    } else {
        paintHoverWash(p, shape);
        p.setPen(QPen(resolve(OrluneColors::controlStroke), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(KitShapes::roundedRect(KitShapes::strokeInside(rect, 1), OrluneRadius::xl));
    }
    const QColor foreground =
        resolve(selected_ ? OrluneColors::background : OrluneColors::textPrimary);
    const QRectF content = rect.adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0);
    IconTitle::paintCentered(p, content, systemImage_, title_, labelFont(), foreground, 0.8);
}

} // namespace orlune
