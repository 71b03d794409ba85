/*
 * Measures and paints the capsule icon button. The constructor stores what painting needs and
 * passes the label, state and action to the accessibility helpers and the KitButton base. sizeHint
 * and paintButton derive their geometry from the same icon size, gap, padding and title font, so a
 * change to one has to be matched in the other. Colours are chosen by tone and selection and
 * resolved at paint time, and a loading button schedules its own repaints.
 */
#include "OrluneUI/Kit/OrluneIconButton.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneBorder.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QPainter>
#include <QTimer>
#include <cmath>

namespace orlune {
namespace {
// Shared by measuring and drawing; a different font in either place would clip the title or leave
// it off centre.
QFont titleFont() {
    return OrluneFonts::sans(13, QFont::DemiBold, TextStyle::body);
}
} // namespace

OrluneIconButton::Colors OrluneIconButton::colors(OrluneIconButtonTone tone, bool isSelected) {
    switch (tone) {
    case OrluneIconButtonTone::surface:
        if (isSelected) {
            return {OrluneColors::accent, OrluneColors::surfaceMuted, 1, OrluneColors::accent};
        }
        return {OrluneColors::textPrimary, OrluneColors::surfaceRaised, 1, OrluneColors::accent};
    // Hero and destructive ignore isSelected here; for them selection shows only in the border
    // that paintButton adds.
    case OrluneIconButtonTone::hero:
        return {OrluneColors::heroText, OrluneColors::heroText, 0.14, OrluneColors::heroText};
    case OrluneIconButtonTone::destructive:
        return {OrluneColors::danger, OrluneColors::danger, 0.14, OrluneColors::danger};
    }
    // Reached only by a value outside the enumerators, which then gets the unselected surface
    // colours.
    return {OrluneColors::textPrimary, OrluneColors::surfaceRaised, 1, OrluneColors::accent};
}

OrluneIconButton::OrluneIconButton(std::string systemImage, QString label,
                                   std::optional<QString> title, OrluneIconButtonTone tone,
                                   bool isLoading, bool isSelected, std::function<void()> action,
                                   QWidget* parent)
    : KitButton(parent)
    , systemImage_(std::move(systemImage))
    , title_(std::move(title))
    , tone_(tone)
    , selected_(isSelected) {
    KitAccessibility::setLabel(this, label);
    KitAccessibility::setSelected(this, isSelected);
    setAction(std::move(action));
    setFocusRing(OrluneRadius::pill);
    setLoading(isLoading);
    // Loading wins over selected.
    KitAccessibility::setValue(this, isLoading    ? QStringLiteral("Loading")
                                     : isSelected ? QStringLiteral("Selected")
                                                  : QString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OrluneIconButton::sizeHint() const {
    double width = OrluneIconSize::sm;
    if (title_) {
        // A title 40 wide gives 16 + 4 + 40 + 32 = 92; without a title the 16 is raised to the hit
        // target of 44.
        width += OrluneSpacing::xxs + KitPainting::lineSize(*title_, titleFont()).width() +
                 2 * OrluneSpacing::md;
    }
    width = std::max(width, OrluneSize::minimumHitTarget);
    // Rounded up, since cutting off a fraction would leave the title less room than it measured.
    return QSize(static_cast<int>(std::ceil(width)),
                 static_cast<int>(OrluneSize::minimumHitTarget));
}

void OrluneIconButton::paintButton(QPainter& p, const QRectF& rect) {
    const Colors c = colors(tone_, selected_);
    const QPainterPath shape = KitShapes::capsule(rect);
    p.fillPath(shape, resolve(c.fill, c.fillOpacity));
    paintHoverWash(p, shape);
    if (selected_) {
        p.setPen(QPen(resolve(c.border, 0.35), OrluneBorder::regular));
        p.setBrush(Qt::NoBrush);
        p.drawPath(KitShapes::capsule(KitShapes::strokeInside(rect, OrluneBorder::regular)));
    }
    const QColor fg = resolve(c.foreground);
    const double titleWidth = title_ ? KitPainting::lineSize(*title_, titleFont()).width() : 0;
    const double available = rect.width() - (title_ ? 2 * OrluneSpacing::md : 0);
    // Capped so that in a narrow rect the icon starts at the padding, not left of it, and the
    // title gives way. At 92 wide with a 40 title, content is 60 and x starts 16 from the left
    // edge.
    const double content =
        std::min(available, OrluneIconSize::sm + (title_ ? OrluneSpacing::xxs + titleWidth : 0));
    double x = rect.center().x() - content / 2;
    const QRectF iconRect(x, rect.top(), OrluneIconSize::sm, rect.height());
    if (isLoading()) {
        KitPainting::drawSpinner(p, iconRect.center(), 7, fg, KitPainting::spinnerTurns());
        // Each loading paint asks for the next about 33 ms later; the chain ends at the first
        // paint that finds loading off, and destroying the button cancels a pending call.
        QTimer::singleShot(33, this, qOverload<>(&QWidget::update));
    } else {
        OrluneSymbols::paint(p, iconRect, systemImage_, OrluneIconSize::sm,
                             OrluneIconWeight::standard, fg);
    }
    x += OrluneIconSize::sm + OrluneSpacing::xxs;
    if (title_) {
        KitPainting::drawLine(
            p, QRectF(x, rect.top(), rect.right() - OrluneSpacing::md - x, rect.height()), *title_,
            titleFont(), fg);
    }
}

} // namespace orlune
