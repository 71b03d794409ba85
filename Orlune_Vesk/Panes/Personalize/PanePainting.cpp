#include "Orlune_Vesk/Panes/Personalize/PanePainting.hpp"

#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QWidget>
#include <algorithm>

namespace orlune {

QSizeF PanePainting::capsuleSize(const QString& text, const QFont& font, double padding,
                                 double vertical) {
    const QSizeF line = KitPainting::lineSize(text, font);
    return {line.width() + 2 * padding, line.height() + 2 * vertical};
}

void PanePainting::paintCapsule(QPainter& painter, const QRectF& rect, const QString& text,
                                const QFont& font, const QColor& textColor, const QColor& fill) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(KitShapes::capsule(rect), fill);
    KitPainting::drawLine(painter, rect, text, font, textColor, Qt::AlignCenter);
    painter.restore();
}

void PanePainting::paintFocusRing(QPainter& painter, const QRectF& shape, double cornerRadius,
                                  Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double out = FocusRing::kOffset + FocusRing::kWidth / 2;
    const QRectF ring = shape.adjusted(-out, -out, out, out);
    QPen pen(OrluneColors::info.resolve(appearance), FocusRing::kWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(KitShapes::roundedRect(ring, cornerRadius + out));
    painter.restore();
}

QRectF PanePainting::hitArea(const QRectF& button) {
    const double side = OrluneSize::minimumHitTarget;
    const double dx = std::max(0.0, (side - button.width()) / 2);
    const double dy = std::max(0.0, (side - button.height()) / 2);
    return button.adjusted(-dx, -dy, dx, dy);
}

Appearance PanePainting::appearance(const QStyleOptionViewItem& option) {
    return option.widget != nullptr ? KitEnvironment::appearance(option.widget)
                                    : KitEnvironment::system().appearance;
}

bool PanePainting::hasFocus(const QStyleOptionViewItem& option) {
    return (option.state & QStyle::State_HasFocus) && option.widget != nullptr &&
           option.widget->hasFocus();
}

} // namespace orlune
