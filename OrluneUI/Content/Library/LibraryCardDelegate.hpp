#pragma once

#include "Core/Records/LibraryLayout.hpp"
#include "OrluneSpeech/Audio/AudioFilePlayerOpening.hpp"
#include "OrluneUI/Content/Library/LibraryCardPainter.hpp"

#include <QMarginsF>
#include <QPointer>
#include <QStyledItemDelegate>
#include <memory>
#include <unordered_map>
#include <vector>

class QListView;

namespace orlune {

class AudioPlayerView;

// Paints the rows of a library list as library cards (LibraryCardPainter, from the rows'
// LibraryCardRoles), each with its shadow inside the row's margins, in one of the three
// layouts. A list of any length costs what its visible rows cost. A press on a card's painted
// player opens the row's real player in its place (an editor: the row must be editable, and
// the view's edit key opens it from the keyboard too); a click elsewhere inside the card's
// outline reports tapped() for a tappable row. Focus on a row draws the kit's focus ring
// around its card. GUI thread.
class LibraryCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit LibraryCardDelegate(QObject* parent = nullptr,
                                 std::shared_ptr<AudioFilePlayerOpening> playback = nullptr);

    void setLayout(LibraryLayout layout);
    LibraryLayout layout() const { return layout_; }
    // Room around each card inside its row: the gap between cards and the room for the shadow,
    // which is clipped to the row.
    void setCardMargins(const QMarginsF& margins);
    const QMarginsF& cardMargins() const { return margins_; }
    // A grid tile's width, card margins included.
    void setGridCellWidth(double width);

    // The card of `index` laid out in `rowRect` (margins taken off), and where it lies.
    QRectF cardRect(const QRectF& rowRect) const;
    LibraryCardGeometry geometry(const LibraryCardData& data, double cardWidth) const;
    // The player opened last, while it is open.
    AudioPlayerView* openPlayer() const;

    // What a list view of cards needs: rows of their own heights laid out again when the width
    // changes, scrolling by pixels, no frame, the edit key (F2) to open a row's player, and
    // this delegate.
    void install(QListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

signals:
    // A single click inside the card's outline, off its player, on a tappable row.
    void tapped(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    double rowWidth(const QStyleOptionViewItem& option) const;
    // The cached card, valid until the next card is laid out.
    const LibraryCardGeometry& cached(const LibraryCardData& data, double cardWidth) const;

    struct CacheKey {
        LibraryCardData data;
        int layout = 0;
        int width = 0;
        bool operator==(const CacheKey&) const = default;
    };
    struct CacheHash {
        std::size_t operator()(const CacheKey& key) const noexcept;
    };

    std::shared_ptr<AudioFilePlayerOpening> playback_;
    LibraryLayout layout_ = LibraryLayout::list;
    QMarginsF margins_;
    double gridCellWidth_;
    mutable std::unordered_map<CacheKey, LibraryCardGeometry, CacheHash> cache_;
    // Row heights by the low half of the rows' keys (LibraryCardRoles::rowKey), for the set
    // of cards and the row width they were measured at (0 where none is known); forgotten
    // when the set, the width, the layout or the margins change.
    mutable std::vector<int> heights_;
    mutable qulonglong heightsSet_ = 0;
    mutable double heightsWidth_ = -1;
    mutable QPointer<QWidget> player_;
};

} // namespace orlune
