/*
 * Lays out, paints and hit-tests one style card per row. geometry() is the single source of the
 * rectangles: paint() draws into them and editorEvent() tests clicks against them, so what is seen
 * and what is clicked agree. sizeHint() computes only the height, from the same text width and
 * name row helpers, and must stay in step with geometry() or the description is cut off or leaves
 * a gap. No state is kept between calls; everything comes from the index's roles and the option.
 */
#include "Orlune_Vesk/Panes/Styles/StylePresetCardDelegate.hpp"

#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneShadow.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "Orlune_Vesk/Panes/Personalize/PanePainting.hpp"
#include "Orlune_Vesk/Panes/Styles/StylePresetListModel.hpp"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace orlune {
namespace {

// kSide and kGap lie outside the card, and kPadding inside it. Half of kGap goes above and half
// below each card, so neighbours are 16 apart while the first and last cards add 8 at the list's
// ends.
constexpr double kSide = 22;
constexpr double kGap = 16;
constexpr double kPadding = 22;
constexpr double kSpacing = 16;
constexpr double kSpacer = 12;
constexpr double kRadius = 24;
constexpr double kEditSide = 28;
constexpr double kCheckSide = 26;

QFont nameFont() {
    return OrluneFonts::serif(20, QFont::Normal, TextStyle::body);
}
QFont descriptionFont() {
    return OrluneFonts::sans(14, QFont::Normal, TextStyle::body);
}

// Width left for the text beside the buttons. A 516 wide card gives 516 - 44 - 16 - 12 - 16 - 28 =
// 400, and a selected one 400 - 16 - 26 = 358, so selecting a style can wrap its description onto
// more lines. The floor of 1 keeps the wrapping width positive on cards narrower than the fixed
// parts.
double textWidth(double cardWidth, bool selected) {
    double width = cardWidth - 2 * kPadding - kSpacing - kSpacer - kSpacing - kEditSide;
    if (selected) {
        width -= kSpacing + kCheckSide;
    }
    return std::max(1.0, width);
}

// The taller of name and badge sets the row. The capsule's font and its 8 and 2 must match those
// in geometry(), or the badge no longer fits the height reserved here.
double nameRowHeight(const QModelIndex& index) {
    const double name =
        KitPainting::lineSize(index.data(Qt::DisplayRole).toString(), nameFont()).height();
    const QString badge = index.data(StylePresetListModel::Role::badge).toString();
    if (badge.isEmpty()) {
        return name;
    }
    return std::max(name, PanePainting::capsuleSize(badge, OrluneFonts::caption2(), 8, 2).height());
}

} // namespace

StylePresetCardDelegate::StylePresetCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

// For a 560 wide row starting at 0 the card spans 22 to 538 and its content 44 to 516. Unselected,
// the edit button takes 488 to 516; selected, the check mark takes 490 to 516 and pushes the edit
// button to 446 to 474. The text ends at 444 or 402, in both cases 44 before the edit button.
StylePresetCardDelegate::Geometry StylePresetCardDelegate::geometry(const QRectF& rowRect,
                                                                    const QModelIndex& index) {
    Geometry g;
    g.card = rowRect.adjusted(kSide, kGap / 2, -kSide, -kGap / 2);
    const QRectF inner = g.card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const bool selected = index.data(StylePresetListModel::Role::selected).toBool();
    double right = inner.right();
    if (selected) {
        g.check = QRectF(right - kCheckSide, inner.top(), kCheckSide, kCheckSide);
        right = g.check.left() - kSpacing;
    }
    g.edit = QRectF(right - kEditSide, inner.top(), kEditSide, kEditSide);
    const double width = textWidth(g.card.width(), selected);
    const double rowHeight = nameRowHeight(index);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString badge = index.data(StylePresetListModel::Role::badge).toString();
    const QSizeF nameSize = KitPainting::lineSize(name, nameFont());
    QSizeF badgeSize;
    if (!badge.isEmpty()) {
        badgeSize = PanePainting::capsuleSize(badge, OrluneFonts::caption2(), 8, 2);
    }
    // The badge keeps its full width and the name gives way: with 400 available and a badge 50
    // wide, the name gets at most 342. On a very narrow card this can fall below zero, hence the
    // clamp that follows.
    const double nameWidth =
        std::min(nameSize.width(), width - (badge.isEmpty() ? 0 : 8 + badgeSize.width()));
    // Name and badge are each centred in the shared row height, so the smaller one sits midway
    // beside the taller.
    g.name = QRectF(inner.left(), inner.top() + (rowHeight - nameSize.height()) / 2,
                    std::max(0.0, nameWidth), nameSize.height());
    if (!badge.isEmpty()) {
        g.badge = QRectF(g.name.right() + 8, inner.top() + (rowHeight - badgeSize.height()) / 2,
                         badgeSize.width(), badgeSize.height());
    }
    const double descriptionHeight = KitPainting::wrappedHeight(
        index.data(StylePresetListModel::Role::description).toString(), descriptionFont(), width);
    g.description = QRectF(inner.left(), inner.top() + rowHeight + 4, width, descriptionHeight);
    return g;
}

QSize StylePresetCardDelegate::sizeHint(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The viewport's width leaves out a vertical scroll bar, so it is the width the text can
    // really use. Without an item view in the option, 560 stands in.
    const double rowWidth = view != nullptr ? view->viewport()->width() : 560;
    const bool selected = index.data(StylePresetListModel::Role::selected).toBool();
    const double width = textWidth(rowWidth - 2 * kSide, selected);
    const double text =
        nameRowHeight(index) + 4 +
        KitPainting::wrappedHeight(index.data(StylePresetListModel::Role::description).toString(),
                                   descriptionFont(), width);
    // The buttons set a minimum: even with very little text a card's content is 28 high, which
    // makes the row 28 + 44 + 16 = 88.
    const double content = std::max({text, kEditSide, selected ? kCheckSide : 0.0});
    // The height is rounded up because QSize holds whole numbers: content of 61.3 needs 121.3 and
    // gets 122, where truncation would take a sliver from the last line.
    return QSize(static_cast<int>(rowWidth),
                 static_cast<int>(std::ceil(content + 2 * kPadding + kGap)));
}

// The base class's paint is not called, so the style's own selection background and text do not
// appear; the inverted colours below mark the active card instead.
void StylePresetCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const Appearance a = PanePainting::appearance(option);
    const Geometry g = geometry(QRectF(option.rect), index);
    const bool selected = index.data(StylePresetListModel::Role::selected).toBool();
    const KitColor& fill = selected ? OrluneColors::textPrimary : OrluneColors::surface;
    const KitColor& name = selected ? OrluneColors::background : OrluneColors::textPrimary;
    const KitColor& description = selected ? OrluneColors::background : OrluneColors::textSecondary;
    const KitColor& symbol = selected ? OrluneColors::background : OrluneColors::textPrimary;
    const KitColor& badgeText = selected ? OrluneColors::textPrimary : OrluneColors::background;
    const KitColor& badgeFill = selected ? OrluneColors::confirmFill : OrluneColors::textPrimary;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The shadow goes first so that the card's fill covers the part beneath it.
    KitShadow::paintRoundedRect(*painter, g.card, kRadius, OrluneShadow::card);
    painter->fillPath(KitShapes::roundedRect(g.card, kRadius), fill.resolve(a));
    KitPainting::drawLine(*painter, g.name, index.data(Qt::DisplayRole).toString(), nameFont(),
                          name.resolve(a));
    if (const QString badge = index.data(StylePresetListModel::Role::badge).toString();
        !badge.isEmpty()) {
        PanePainting::paintCapsule(*painter, g.badge, badge, OrluneFonts::caption2(),
                                   badgeText.resolve(a), badgeFill.resolve(a));
    }
    KitPainting::drawWrapped(*painter, g.description,
                             index.data(StylePresetListModel::Role::description).toString(),
                             descriptionFont(), description.resolve(a, 0.85));
    OrluneSymbols::paint(*painter, g.edit, "slider.horizontal.3", 16, OrluneIconWeight::standard,
                         symbol.resolve(a, 0.9));
    if (selected) {
        QPainterPath circle;
        circle.addEllipse(g.check);
        painter->fillPath(circle, OrluneColors::confirmFill.resolve(a));
        OrluneSymbols::paint(*painter, g.check, "checkmark", 13, OrluneIconWeight::strong,
                             OrluneColors::onConfirm.resolve(a));
    }
    // Drawn last, so the ring lies on top of the card's fill and content.
    if (PanePainting::hasFocus(option)) {
        PanePainting::paintFocusRing(*painter, g.card, kRadius, a);
    }
    painter->restore();
}

bool StylePresetCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                          const QStyleOptionViewItem& option,
                                          const QModelIndex& index) {
    // Only a left button release acts. Other events, and releases in the margin around the card,
    // go to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const Geometry g = geometry(QRectF(option.rect), index);
            // Tested before the card because the button lies within it; the other way round, an
            // edit click would be taken as a choice.
            if (PanePainting::hitArea(g.edit).contains(mouse->position())) {
                Q_EMIT editClicked(index);
                return true;
            }
            if (g.card.contains(mouse->position())) {
                // A click on the active card is still reported as handled, but emits nothing.
                if (!index.data(StylePresetListModel::Role::selected).toBool()) {
                    Q_EMIT selectClicked(index);
                }
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace orlune
