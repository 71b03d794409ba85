#include "Orlune_Vesk/Panes/Snippets/SnippetCardDelegate.hpp"

#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneShadow.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "Orlune_Vesk/Panes/Personalize/PanePainting.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetListModel.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orlune {
namespace {

constexpr double kPadding = 22;
constexpr double kSpacing = 12;
constexpr double kRowSpacing = 8;
constexpr double kRadius = 24;
constexpr double kTrashSide = 28;

QFont chipFont() {
    return OrluneFonts::sans(13, QFont::DemiBold, TextStyle::body);
}
QFont expansionFont() {
    return OrluneFonts::sans(15, QFont::Normal, TextStyle::body);
}
QFont editFont() {
    return OrluneFonts::sans(15, QFont::Medium, TextStyle::body);
}
const QString& editTitle() {
    static const QString title = QStringLiteral("Edit");
    return title;
}
double chipRowHeight(const QString& shortcut) {
    return std::max(PanePainting::capsuleSize(shortcut, chipFont(), 8, 4).height(), kTrashSide);
}

} // namespace

SnippetCardDelegate::SnippetCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

SnippetCardDelegate::Geometry SnippetCardDelegate::geometry(const QRectF& cellRect,
                                                            const QModelIndex& index) {
    Geometry g;
    g.card = cellRect.adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
    const QRectF inner = g.card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QString shortcut = index.data(Qt::DisplayRole).toString();
    const double rowHeight = chipRowHeight(shortcut);
    const double midY = inner.top() + rowHeight / 2;
    g.trash = QRectF(inner.right() - kTrashSide, midY - kTrashSide / 2, kTrashSide, kTrashSide);
    const QSizeF edit = KitPainting::lineSize(editTitle(), editFont());
    g.edit = QRectF(g.trash.left() - kRowSpacing - edit.width(), midY - kTrashSide / 2,
                    edit.width(), kTrashSide);
    const QSizeF chip = PanePainting::capsuleSize(shortcut, chipFont(), 8, 4);
    const double chipWidth = std::min(chip.width(), g.edit.left() - kRowSpacing - inner.left());
    g.chip =
        QRectF(inner.left(), midY - chip.height() / 2, std::max(0.0, chipWidth), chip.height());
    g.expansion = QRectF(inner.left(), inner.top() + rowHeight + kSpacing, inner.width(),
                         std::max(0.0, inner.bottom() - (inner.top() + rowHeight + kSpacing)));
    return g;
}

QSize SnippetCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const double textWidth = cellWidth_ - 2 * kCellMargin - 2 * kPadding;
    const double expansion =
        KitPainting::wrappedHeight(index.data(SnippetListModel::Role::expansion).toString(),
                                   expansionFont(), std::max(1.0, textWidth));
    const double height = 2 * kCellMargin + 2 * kPadding +
                          chipRowHeight(index.data(Qt::DisplayRole).toString()) + kSpacing +
                          expansion;
    return QSize(cellWidth_, static_cast<int>(std::ceil(height)));
}

void SnippetCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const Appearance a = PanePainting::appearance(option);
    const Geometry g = geometry(QRectF(option.rect), index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    KitShadow::paintRoundedRect(*painter, g.card, kRadius, OrluneShadow::card);
    painter->fillPath(KitShapes::roundedRect(g.card, kRadius), OrluneColors::surface.resolve(a));
    PanePainting::paintCapsule(*painter, g.chip, index.data(Qt::DisplayRole).toString(), chipFont(),
                               OrluneColors::info.resolve(a), OrluneColors::infoWash.resolve(a));
    KitPainting::drawLine(*painter, g.edit, editTitle(), editFont(),
                          OrluneColors::textSecondary.resolve(a), Qt::AlignCenter);
    OrluneSymbols::paint(*painter, g.trash, "trash", 16, OrluneIconWeight::standard,
                         OrluneColors::danger.resolve(a));
    KitPainting::drawWrapped(*painter, g.expansion,
                             index.data(SnippetListModel::Role::expansion).toString(),
                             expansionFont(), OrluneColors::textPrimary.resolve(a));
    if (PanePainting::hasFocus(option)) {
        PanePainting::paintFocusRing(*painter, g.card, kRadius, a);
    }
    painter->restore();
}

bool SnippetCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const Geometry g = geometry(QRectF(option.rect), index);
            if (PanePainting::hitArea(g.edit).contains(mouse->position())) {
                Q_EMIT editClicked(index);
                return true;
            }
            if (PanePainting::hitArea(g.trash).contains(mouse->position())) {
                Q_EMIT deleteClicked(index);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace orlune
