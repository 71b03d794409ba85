#include "OrluneUI/Content/Cleanup/CleanupStageRow.hpp"

#include "Core/Text/NumberFormat.hpp"
#include "OrluneUI/Content/Cleanup/CleanupFonts.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orlune {
namespace {

QFont numberFont() {
    return OrluneFonts::sans(13, QFont::Bold, TextStyle::body);
}

QFont stateFont() {
    return OrluneFonts::sans(11, QFont::DemiBold, TextStyle::body);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

CleanupStageRow::CleanupStageRow(int index, CleanupStageInfo stage, QWidget* parent)
    : QWidget(parent)
    , index_(index)
    , stage_(std::move(stage)) {
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setCombined(this, true);
    KitAccessibility::setLabel(this, QStringLiteral("Step ") + q(text::formatInteger(index_)) +
                                         QStringLiteral(", ") + q(stage_.title) +
                                         QStringLiteral(", ") + q(stage_.detail));
    KitAccessibility::setValue(this, stateWord());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString CleanupStageRow::stateWord() const {
    return stage_.active ? QStringLiteral("Runs") : QStringLiteral("Off");
}

CleanupStageRow::Geometry CleanupStageRow::layOut(double width) const {
    Geometry g;
    const double pad = OrluneSpacing::md;
    const double top = pad;
    g.badge = QRectF(pad, top, kBadge, kBadge);
    const QSizeF state = KitPainting::lineSize(stateWord(), stateFont());
    g.state = QRectF(width - pad - state.width(), top, state.width(), state.height());
    const double textLeft = g.badge.right() + OrluneSpacing::md;
    // The flexible space before the state word is at least `sm` wide.
    const double textWidth = std::max(1.0, g.state.left() - OrluneSpacing::sm - textLeft);
    const double titleHeight =
        KitPainting::wrappedHeight(q(stage_.title), CleanupFonts::title(), textWidth);
    g.title = QRectF(textLeft, top, textWidth, titleHeight);
    const double detailHeight =
        KitPainting::wrappedHeight(q(stage_.detail), CleanupFonts::detail(), textWidth);
    g.detail = QRectF(textLeft, g.title.bottom() + OrluneSpacing::xxxs, textWidth, detailHeight);
    const double content = std::max({g.badge.bottom(), g.detail.bottom(), g.state.bottom()});
    g.height = std::ceil(content + pad);
    return g;
}

QSize CleanupStageRow::sizeHint() const {
    return {360, heightForWidth(360)};
}

QSize CleanupStageRow::minimumSizeHint() const {
    return {static_cast<int>(2 * OrluneSpacing::md + kBadge + OrluneSpacing::md * 3),
            static_cast<int>(2 * OrluneSpacing::md + kBadge)};
}

int CleanupStageRow::heightForWidth(int width) const {
    return static_cast<int>(layOut(width).height);
}

void CleanupStageRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(opacity());
    const Appearance a = KitEnvironment::appearance(this);
    const Geometry g = layOut(width());
    const bool active = stage_.active;
    p.fillPath(KitShapes::capsule(g.badge), active ? OrluneColors::confirmFill.resolve(a)
                                                   : OrluneColors::textTertiary.resolve(a, 0.14));
    KitPainting::drawLine(p, g.badge, q(text::formatInteger(index_)), numberFont(),
                          active ? OrluneColors::onConfirm.resolve(a)
                                 : OrluneColors::textTertiary.resolve(a),
                          Qt::AlignCenter);
    KitPainting::drawWrapped(p, g.title, q(stage_.title), CleanupFonts::title(),
                             OrluneColors::textPrimary.resolve(a));
    KitPainting::drawWrapped(p, g.detail, q(stage_.detail), CleanupFonts::detail(),
                             OrluneColors::textTertiary.resolve(a));
    KitPainting::drawLine(p, g.state, stateWord(), stateFont(),
                          active ? OrluneColors::accent.resolve(a)
                                 : OrluneColors::textTertiary.resolve(a),
                          Qt::AlignLeft | Qt::AlignTop);
}

} // namespace orlune
