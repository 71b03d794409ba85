#include "OrluneUI/Kit/OrluneButton.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QPainter>
#include <QTimer>
#include <cmath>

namespace orlune {
namespace {
constexpr double kSpinnerRadius = 8;
} // namespace

OrluneButton::Colors OrluneButton::colors(OrluneButtonKind kind) {
    switch (kind) {
    case OrluneButtonKind::primary:
        return {OrluneColors::primary, OrluneColors::onPrimary, std::nullopt};
    case OrluneButtonKind::confirm:
        return {OrluneColors::confirmFill, OrluneColors::onConfirm, std::nullopt};
    case OrluneButtonKind::secondary:
        return {OrluneColors::surfaceRaised, OrluneColors::textPrimary,
                OrluneColors::controlStroke};
    case OrluneButtonKind::destructive:
        return {OrluneColors::destructive, OrluneColors::onDestructive, std::nullopt};
    }
    return {OrluneColors::primary, OrluneColors::onPrimary, std::nullopt};
}

OrluneButton::OrluneButton(QString title, std::optional<std::string> systemImage,
                           OrluneButtonKind kind, bool isLoading, bool expands,
                           std::function<void()> action, QWidget* parent)
    : KitButton(parent)
    , title_(std::move(title))
    , systemImage_(std::move(systemImage))
    , kind_(kind)
    , expands_(expands) {
    KitAccessibility::setLabel(this, title_);
    setAction(std::move(action));
    setFocusRing(OrluneRadius::lg);
    setLoading(isLoading);
    setSizePolicy(expands ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OrluneButton::sizeHint() const {
    const QFont font = OrluneFonts::headline();
    const QSizeF text = KitPainting::lineSize(title_, font);
    double content = 0;
    if (isLoading()) {
        content = 2 * kSpinnerRadius;
    } else {
        content = text.width();
        if (systemImage_) {
            content += text.height() + OrluneSpacing::xs;
        }
    }
    const double width = content + 2 * OrluneSpacing::md;
    const double height = std::max(OrluneSize::buttonHeight, text.height() + OrluneSpacing::md);
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

void OrluneButton::paintButton(QPainter& p, const QRectF& rect) {
    const Colors c = colors(kind_);
    const QPainterPath shape = KitShapes::roundedRect(rect, OrluneRadius::lg);
    p.fillPath(shape, resolve(c.fill));
    if (c.border) {
        p.setPen(QPen(resolve(*c.border), 1));
        p.drawPath(KitShapes::roundedRect(KitShapes::strokeInside(rect, 1), OrluneRadius::lg));
    }
    paintHoverWash(p, shape);

    const QColor fg = resolve(c.title);
    if (isLoading()) {
        KitPainting::drawSpinner(p, rect.center(), kSpinnerRadius, fg, KitPainting::spinnerTurns());
        QTimer::singleShot(33, this, qOverload<>(&QWidget::update));
        return;
    }
    const QFont font = OrluneFonts::headline();
    const QSizeF text = KitPainting::lineSize(title_, font);
    const double icon = systemImage_ ? text.height() + OrluneSpacing::xs : 0;
    const double available = rect.width() - 2 * OrluneSpacing::md;
    const double content = std::min(available, icon + text.width());
    double x = rect.center().x() - content / 2;
    if (systemImage_) {
        // The symbol takes the label's font: as tall as the title, as heavy.
        OrluneSymbols::paint(p, QRectF(x, rect.top(), text.height(), rect.height()), *systemImage_,
                             font.pointSizeF() / 0.75, QFont::Bold, fg);
        x += icon;
    }
    KitPainting::drawLine(p, QRectF(x, rect.top(), content - icon, rect.height()), title_, font,
                          fg);
}

} // namespace orlune
