#include "Orlune_Vesk/HUD/HUDAccessibilityNotice.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "Orlune_Vesk/HUD/HUDCapsuleButton.hpp"
#include "Orlune_Vesk/HUD/HUDLook.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace orlune {

HUDAccessibilityNotice::HUDAccessibilityNotice(std::function<void()> onOpenSettings,
                                               QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("hud.accessibilityNotice"));
    KitAccessibility::setRole(this, QAccessible::Grouping);
    KitAccessibility::setLabel(this, QStringLiteral("Automatic paste needs accessibility"));
    setFixedWidth(kWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16 + 16 + 12, 16, 16, 16); // the icon is painted in the margin
    auto* column = new QVBoxLayout();
    column->setSpacing(8);
    message_ = new QLabel(QString::fromUtf8(kMessage), this);
    message_->setObjectName(QStringLiteral("hud.accessibilityNotice.message"));
    message_->setWordWrap(true);
    message_->setFont(OrluneFonts::sans(12, QFont::Normal, TextStyle::body));
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, HUDLook::text(0.72));
    message_->setPalette(palette);
    column->addWidget(message_);
    button_ = new HUDCapsuleButton(QString::fromUtf8(kButtonTitle), "arrow.up.forward.app",
                                   std::move(onOpenSettings), this);
    KitAccessibility::setIdentifier(button_, QStringLiteral("hud.allowAccessibility"));
    column->addWidget(button_, 0, Qt::AlignLeft);
    row->addLayout(column);
}

void HUDAccessibilityNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    HUDLook::paintSurface(p, QRectF(rect()), 24);
    OrluneSymbols::paint(p, QRectF(16, 16, 16, 18), "accessibility", 16, QFont::DemiBold,
                         OrluneColors::heroAccent.resolve(Appearance::dark));
}

} // namespace orlune
