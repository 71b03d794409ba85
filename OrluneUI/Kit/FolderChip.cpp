#include "OrluneUI/Kit/FolderChip.hpp"

#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"

#include <algorithm>
#include <cmath>

namespace orlune {

FolderChip::FolderChip(QString title, bool isSelected, std::optional<std::string> systemImage,
                       std::function<void()> onTap, QWidget* parent)
    : KitButton(parent)
    , title_(std::move(title))
    , selected_(isSelected)
    , systemImage_(std::move(systemImage)) {
    // The badge is the whole look: no press or hover treatment of the chip's own.
    setPressStyle(std::nullopt);
    setFocusRing(OrluneRadius::pill);
    // The ring goes round the capsule drawn, not the taller hit area around it.
    focusRing()->setShape([this](const QRectF& area) {
        const QSizeF drawn = OrluneBadge::naturalSize(badge());
        const double width = std::min(drawn.width(), area.width());
        return QRectF(area.center().x() - width / 2, area.center().y() - drawn.height() / 2, width,
                      drawn.height());
    });
    setAction([this, onTap = std::move(onTap)] {
        if (!selected_ && onTap) {
            onTap();
        }
    });
    setTitle(title_);
    setSelected(isSelected);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FolderChip::setTitle(const QString& title) {
    title_ = title;
    KitAccessibility::setLabel(this, title_);
    updateGeometry();
    update();
}

void FolderChip::setSelected(bool selected) {
    selected_ = selected;
    update();
}

OrluneBadge::Content FolderChip::badge() const {
    return {title_, systemImage_, selected_ ? OrluneBadgeTone::success : OrluneBadgeTone::neutral,
            selected_ ? OrluneBadgeEmphasis::solid : OrluneBadgeEmphasis::subtle, 0};
}

QSize FolderChip::sizeHint() const {
    const QSizeF natural = OrluneBadge::naturalSize(badge());
    const double w = std::max(natural.width(), OrluneSize::minimumHitTarget);
    const double h = std::max(natural.height(), OrluneSize::minimumHitTarget);
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

void FolderChip::paintButton(QPainter& painter, const QRectF& rect) {
    OrluneBadge::paint(painter, rect, badge(), appearance());
}

} // namespace orlune
