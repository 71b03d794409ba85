#include "OrluneUI/Content/Library/LibraryCardDelegate.hpp"

#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"
#include "OrluneUI/Content/Library/LibraryCardLook.hpp"
#include "OrluneUI/Content/Library/LibraryCardRoles.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneShadow.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"

#include <QAbstractItemView>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <functional>

namespace orlune {
namespace {

// Enough for one width of a long list and a few screenfuls more; cleared when full.
constexpr std::size_t kCachedCards = 4096;

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

QAbstractItemView* viewOf(const QStyleOptionViewItem& option) {
    return qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget));
}

} // namespace

std::size_t LibraryCardDelegate::CacheHash::operator()(const CacheKey& key) const noexcept {
    std::size_t seed = std::hash<std::string>{}(key.data.resolvedTitle);
    combine(seed, std::hash<std::string>{}(key.data.snippet));
    combine(seed, std::hash<std::string>{}(key.data.meta));
    combine(seed, static_cast<std::size_t>(key.layout) * 31 + static_cast<std::size_t>(key.width));
    combine(seed, (key.data.pinned ? 1u : 0u) | (key.data.rewriteChanged ? 2u : 0u) |
                      (key.data.audioURL ? 4u : 0u));
    return seed;
}

LibraryCardDelegate::LibraryCardDelegate(QObject* parent,
                                         std::shared_ptr<AudioFilePlayerOpening> playback)
    : QStyledItemDelegate(parent)
    , playback_(std::move(playback))
    , margins_(OrluneSpacing::lg, OrluneSpacing::xs / 2 + 2, OrluneSpacing::lg,
               OrluneSpacing::xs + 2)
    , gridCellWidth_(OrluneSize::gridCellWidth) {}

void LibraryCardDelegate::setLayout(LibraryLayout layout) {
    layout_ = layout;
    heights_.clear();
    emit sizeHintChanged(QModelIndex());
}

void LibraryCardDelegate::setCardMargins(const QMarginsF& margins) {
    margins_ = margins;
    heights_.clear();
    emit sizeHintChanged(QModelIndex());
}

void LibraryCardDelegate::setGridCellWidth(double width) {
    gridCellWidth_ = width;
    heights_.clear();
    emit sizeHintChanged(QModelIndex());
}

AudioPlayerView* LibraryCardDelegate::openPlayer() const {
    return qobject_cast<AudioPlayerView*>(player_.data());
}

void LibraryCardDelegate::install(QListView* view) {
    view->setItemDelegate(this);
    view->setUniformItemSizes(false);
    view->setResizeMode(QListView::Adjust);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setEditTriggers(QAbstractItemView::EditKeyPressed);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tiles flow left to right and wrap into rows; cards stack in one column.
    view->setViewMode(QListView::ListMode);
    view->setMovement(QListView::Static);
    const bool tiles = layout_ == LibraryLayout::grid;
    view->setFlow(tiles ? QListView::LeftToRight : QListView::TopToBottom);
    view->setWrapping(tiles);
}

QRectF LibraryCardDelegate::cardRect(const QRectF& rowRect) const {
    return rowRect.marginsRemoved(margins_);
}

LibraryCardGeometry LibraryCardDelegate::geometry(const LibraryCardData& data,
                                                  double cardWidth) const {
    return cached(data, cardWidth);
}

const LibraryCardGeometry& LibraryCardDelegate::cached(const LibraryCardData& data,
                                                       double cardWidth) const {
    CacheKey key{data, static_cast<int>(layout_), static_cast<int>(std::lround(cardWidth))};
    if (const auto it = cache_.find(key); it != cache_.end()) {
        return it->second;
    }
    if (cache_.size() >= kCachedCards) {
        cache_.clear();
    }
    LibraryCardGeometry g = LibraryCardPainter::layOut(data, layout_, key.width);
    return cache_.emplace(std::move(key), std::move(g)).first->second;
}

double LibraryCardDelegate::rowWidth(const QStyleOptionViewItem& option) const {
    if (layout_ == LibraryLayout::grid) {
        return gridCellWidth_;
    }
    if (const QAbstractItemView* view = viewOf(option)) {
        return view->viewport()->width();
    }
    return option.rect.width() > 0 ? option.rect.width() : OrluneSize::gridCellWidth * 2;
}

QSize LibraryCardDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const double width = rowWidth(option);
    // A long list is laid out again on every change of a row: a row measured before is not
    // composed and measured again.
    const QVariant key = index.data(LibraryCardRoles::rowKey);
    std::size_t slot = 0;
    if (key.isValid()) {
        const qulonglong value = key.toULongLong();
        const qulonglong set = value >> 32;
        slot = static_cast<std::size_t>(value & 0xFFFFFFFFULL);
        if (width != heightsWidth_ || set != heightsSet_) {
            heights_.clear();
            heightsWidth_ = width;
            heightsSet_ = set;
        }
        if (slot < heights_.size() && heights_[slot] > 0) {
            return {static_cast<int>(std::floor(width)), heights_[slot]};
        }
    }
    const double cardWidth = std::max(1.0, width - margins_.left() - margins_.right());
    const LibraryCardGeometry g = geometry(LibraryCardRoles::cardData(index), cardWidth);
    const int height = static_cast<int>(std::ceil(g.height + margins_.top() + margins_.bottom()));
    if (key.isValid()) {
        if (slot >= heights_.size()) {
            heights_.resize(slot + 1, 0);
        }
        heights_[slot] = height;
    }
    return {static_cast<int>(std::floor(width)), height};
}

void LibraryCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const LibraryCardData data = LibraryCardRoles::cardData(index);
    const QRectF card = cardRect(QRectF(option.rect));
    const LibraryCardGeometry& g = cached(data, card.width());
    const Appearance appearance = KitEnvironment::appearance(option.widget);
    painter->save();
    // The shadow stays inside the row, so repainting one row never leaves a stale shadow.
    painter->setClipRect(option.rect);
    KitShadow::paintRoundedRect(*painter, QRectF(card.topLeft(), QSizeF(g.width, g.height)),
                                LibraryCardLook::kCornerRadius, OrluneShadow::card);
    const QAbstractItemView* view = viewOf(option);
    const bool focused =
        option.state.testFlag(QStyle::State_HasFocus) ||
        (view != nullptr && KitEnvironment::simulatedFocus(view) && view->currentIndex() == index);
    LibraryCardPainter::paint(*painter, card.topLeft(), g, data, layout_, appearance,
                              {.paintsPlayer = true, .focused = focused});
    painter->restore();
}

QWidget* LibraryCardDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    const LibraryCardData data = LibraryCardRoles::cardData(index);
    if (!LibraryCardLook::showsPlayer(data, layout_)) {
        return nullptr;
    }
    auto* player = new AudioPlayerView(*data.audioURL, data.audioDuration, parent, playback_);
    player_ = player;
    return player;
}

void LibraryCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    const QRectF card = cardRect(QRectF(option.rect));
    const LibraryCardGeometry g = geometry(LibraryCardRoles::cardData(index), card.width());
    if (g.player) {
        editor->setGeometry(g.player->translated(card.topLeft()).toAlignedRect());
    }
}

bool LibraryCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const LibraryCardData data = LibraryCardRoles::cardData(index);
    const QRectF card = cardRect(QRectF(option.rect));
    const LibraryCardGeometry g = geometry(data, card.width());
    const QPointF at = mouse->position() - card.topLeft();
    if (g.player && g.player->contains(at)) {
        QAbstractItemView* view = viewOf(option);
        if (press && view != nullptr && (index.flags() & Qt::ItemIsEditable)) {
            view->setCurrentIndex(index);
            view->edit(index);
            if (AudioPlayerView* player = openPlayer()) {
                player->pressAt(at - g.player->topLeft());
            }
        }
        return true;
    }
    const QPainterPath outline = KitShapes::roundedRect(
        QRectF(QPointF(0, 0), QSizeF(g.width, g.height)), LibraryCardLook::kCornerRadius);
    if (release && outline.contains(at) && LibraryCardRoles::isTappable(index)) {
        emit tapped(index);
    }
    return false;
}

} // namespace orlune
