/*
 * Draws a one-row strip with a wand, a message and an Undo button, and passes the owner's callback
 * straight to that button. The layout gives the message the spare width, while the button keeps
 * the size it computes from its own label. Colours are resolved for the current appearance during
 * painting, so nothing about them is stored.
 */
#include "OrluneUI/Content/Reshape/ReshapeUndoNotice.hpp"

#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

namespace orlune {

ReshapeUndoButton::ReshapeUndoButton(std::function<void()> onUndo, QWidget* parent)
    : KitButton(parent) {
    KitAccessibility::setLabel(this, QStringLiteral("Undo"));
    KitAccessibility::setIdentifier(this, QStringLiteral("reshape.undo"));
    setAction(std::move(onUndo));
    setPressStyle(std::nullopt);
    setFocusRing(OrluneRadius::pill);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Hides QWidget::font(), so a plain font() in this class means this one. Measuring and painting
// both use it, which keeps the label inside the width that sizeHint() reserves.
QFont ReshapeUndoButton::font() {
    return OrluneFonts::sans(14, QFont::Bold, TextStyle::footnote);
}

QSize ReshapeUndoButton::sizeHint() const {
    const double side = OrluneSize::minimumHitTarget;
    const double width = IconTitle::lineWidth(QStringLiteral("Undo"), font()) + 8;
    return QSize(static_cast<int>(std::ceil(std::max(side, width))), static_cast<int>(side));
}

void ReshapeUndoButton::paintButton(QPainter& p, const QRectF& rect) {
    IconTitle::paintCentered(p, rect, "arrow.uturn.backward", QStringLiteral("Undo"), font(),
                             resolve(OrluneColors::info), 1.0);
}

ReshapeUndoNotice::ReshapeUndoNotice(QString message, std::function<void()> onUndo, QWidget* parent)
    : QWidget(parent) {
    KitAccessibility::setIdentifier(this, QStringLiteral("reshape.undoNotice"));
    KitAccessibility::setRole(this, QAccessible::Grouping);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    // With no vertical margins, the fixed height of the Undo button is the least height the row
    // asks for; a message that wraps onto more lines can make it taller.
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(static_cast<int>(OrluneSpacing::sm));
    const QFont font = OrluneFonts::sans(14, QFont::Medium, TextStyle::footnote);
    auto* wand = new SymbolView("wand.and.sparkles", IconTitle::symbolSize(font), font.weight(),
                                OrluneColors::accent, this);
    row->addWidget(wand, 0, Qt::AlignVCenter);
    message_ = new KitLabel(message, font, OrluneColors::textPrimary, this);
    row->addWidget(message_, 1, Qt::AlignVCenter);
    undo_ = new ReshapeUndoButton(std::move(onUndo), this);
    row->addWidget(undo_, 0, Qt::AlignVCenter);
}

void ReshapeUndoNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(KitShapes::roundedRect(QRectF(rect()), OrluneRadius::lg),
               OrluneColors::surfaceMuted.resolve(KitEnvironment::appearance(this)));
}

} // namespace orlune
