#include "Orlune_Vesk/Tray/MenuBarStatusPill.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"

#include <QPainter>
#include <cmath>

namespace orlune {

namespace {

constexpr double kDot = 8;
constexpr double kSpacing = 4;
constexpr double kPaddingX = 8;
constexpr double kPaddingY = 4;

} // namespace

MenuBarStatusPill::MenuBarStatusPill(QWidget* parent)
    : QWidget(parent) {
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setIdentifier(this, QStringLiteral("tray.panel.status"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

KitColor MenuBarStatusPill::color(MenuBarPanelContent::Tint tint) {
    switch (tint) {
    case MenuBarPanelContent::Tint::danger:
        return OrluneColors::danger;
    case MenuBarPanelContent::Tint::warning:
        return OrluneColors::warning;
    case MenuBarPanelContent::Tint::accent:
        break;
    }
    return OrluneColors::accent;
}

void MenuBarStatusPill::setPill(const MenuBarPanelContent::StatusPill& pill) {
    if (pill == pill_) {
        return;
    }
    pill_ = pill;
    KitAccessibility::setLabel(this, QString::fromStdString(pill_.text));
    updateGeometry();
    update();
}

QSize MenuBarStatusPill::sizeHint() const {
    const QSizeF text =
        KitPainting::lineSize(QString::fromStdString(pill_.text), OrluneFonts::caption2());
    return QSize(static_cast<int>(std::ceil(kPaddingX * 2 + kDot + kSpacing + text.width())),
                 static_cast<int>(std::ceil(kPaddingY * 2 + std::max(kDot, text.height()))));
}

void MenuBarStatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = KitEnvironment::appearance(this);
    const QRectF r(rect());
    p.fillPath(KitShapes::capsule(r), OrluneColors::surfaceMuted.resolve(a));
    const QRectF dot(kPaddingX, r.center().y() - kDot / 2, kDot, kDot);
    p.setPen(Qt::NoPen);
    p.setBrush(color(pill_.dot).resolve(a));
    p.drawEllipse(dot);
    const QRectF text(dot.right() + kSpacing, 0, r.width() - dot.right() - kSpacing - kPaddingX,
                      r.height());
    KitPainting::drawLine(p, text, QString::fromStdString(pill_.text), OrluneFonts::caption2(),
                          color(pill_.label).resolve(a));
}

} // namespace orlune
