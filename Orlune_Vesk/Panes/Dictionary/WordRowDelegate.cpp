#include "Orlune_Vesk/Panes/Dictionary/WordRowDelegate.hpp"

#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordListModel.hpp"
#include "Orlune_Vesk/Panes/Personalize/PanePainting.hpp"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orlune {
namespace {

constexpr double kSide = 22;
constexpr double kGap = 12;
constexpr double kPadding = 16;
constexpr double kSpacing = 16;
constexpr double kRadius = 24;
constexpr double kTrashSide = 28;

QFont termFont() {
    return OrluneFonts::sans(15, QFont::DemiBold, TextStyle::body);
}
QFont soundsLikeFont() {
    return OrluneFonts::sans(13, QFont::Normal, TextStyle::body);
}
QFont editFont() {
    return OrluneFonts::sans(15, QFont::Medium, TextStyle::body);
}
const QString& editTitle() {
    static const QString title = QStringLiteral("Edit");
    return title;
}

} // namespace

WordRowDelegate::WordRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

WordRowDelegate::Geometry WordRowDelegate::geometry(const QRectF& rowRect,
                                                    const QModelIndex& index) {
    Geometry g;
    g.card = rowRect.adjusted(kSide, kGap / 2, -kSide, -kGap / 2);
    const QRectF inner = g.card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const double midY = inner.center().y();
    double right = inner.right();
    g.trash = QRectF(right - kTrashSide, midY - kTrashSide / 2, kTrashSide, kTrashSide);
    right = g.trash.left() - kSpacing;
    const QSizeF edit = KitPainting::lineSize(editTitle(), editFont());
    g.edit = QRectF(right - edit.width(), midY - std::max(edit.height(), kTrashSide) / 2,
                    edit.width(), std::max(edit.height(), kTrashSide));
    right = g.edit.left() - kSpacing;
    const QString scope = index.data(WordListModel::Role::scope).toString();
    const QSizeF badge = PanePainting::capsuleSize(scope, OrluneFonts::caption2(), 8, 4);
    g.badge =
        QRectF(right - badge.width(), midY - badge.height() / 2, badge.width(), badge.height());
    right = g.badge.left() - kSpacing;
    const double width = std::max(0.0, right - inner.left());
    const double termHeight = KitPainting::lineSize(QStringLiteral("Ag"), termFont()).height();
    const bool hasLine = !index.data(WordListModel::Role::soundsLike).toString().isEmpty();
    const double lineHeight =
        hasLine ? KitPainting::lineSize(QStringLiteral("Ag"), soundsLikeFont()).height() : 0;
    const double column = termHeight + (hasLine ? 2 + lineHeight : 0);
    const double top = midY - column / 2;
    g.term = QRectF(inner.left(), top, width, termHeight);
    if (hasLine) {
        g.soundsLike = QRectF(inner.left(), g.term.bottom() + 2, width, lineHeight);
    }
    return g;
}

QSize WordRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const double termHeight = KitPainting::lineSize(QStringLiteral("Ag"), termFont()).height();
    double column = termHeight;
    if (!index.data(WordListModel::Role::soundsLike).toString().isEmpty()) {
        column += 2 + KitPainting::lineSize(QStringLiteral("Ag"), soundsLikeFont()).height();
    }
    const double content = std::max(column, kTrashSide);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int width = view != nullptr ? view->viewport()->width() : 480;
    return QSize(width, static_cast<int>(std::ceil(content + 2 * kPadding + kGap)));
}

void WordRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const Appearance a = PanePainting::appearance(option);
    const Geometry g = geometry(QRectF(option.rect), index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(KitShapes::roundedRect(g.card, kRadius), OrluneColors::surface.resolve(a));
    KitPainting::drawLine(*painter, g.term, index.data(Qt::DisplayRole).toString(), termFont(),
                          OrluneColors::textPrimary.resolve(a));
    const QString soundsLike = index.data(WordListModel::Role::soundsLike).toString();
    if (!soundsLike.isEmpty()) {
        KitPainting::drawLine(*painter, g.soundsLike, QStringLiteral("Sounds like: ") + soundsLike,
                              soundsLikeFont(), OrluneColors::textTertiary.resolve(a));
    }
    PanePainting::paintCapsule(*painter, g.badge, index.data(WordListModel::Role::scope).toString(),
                               OrluneFonts::caption2(), OrluneColors::info.resolve(a),
                               OrluneColors::infoWash.resolve(a));
    KitPainting::drawLine(*painter, g.edit, editTitle(), editFont(),
                          OrluneColors::textSecondary.resolve(a), Qt::AlignCenter);
    OrluneSymbols::paint(*painter, g.trash, "trash", 16, OrluneIconWeight::standard,
                         OrluneColors::danger.resolve(a));
    if (PanePainting::hasFocus(option)) {
        PanePainting::paintFocusRing(*painter, g.card, kRadius, a);
    }
    painter->restore();
}

bool WordRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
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
