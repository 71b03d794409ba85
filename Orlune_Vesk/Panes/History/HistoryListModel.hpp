#pragma once

#include "Core/Records/Dictation.hpp"
#include "OrluneFeatures/Library/LibraryCardData.hpp"
#include "OrluneFeatures/Library/ListChange.hpp"

#include <QAbstractListModel>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace orlune {

// The visible dictations of the History pane as rows of library cards (LibraryCardRoles):
// positions in the history's own list (which the owner keeps alive and hands in again after
// every change), in display order. A card is composed the first time its dictation is asked
// for and a few thousand are kept across queries until the list changes, so a list of any
// length costs what its shown rows cost. New rows
// that are the same positions over an unchanged list change nothing; over a changed list of
// the same length and order, one dataChanged; a list changed by one dictation (ListChange)
// inserts, removes, moves or updates that one row; anything else resets the model. Rows are
// tappable and, with a recording, editable (the card's inline player). GUI thread.
// (No Q_OBJECT: it has no signals of its own, and moc cannot read the records' headers.)
class HistoryListModel final : public QAbstractListModel {
public:
    using CardData = std::function<LibraryCardData(const Dictation&)>;

    explicit HistoryListModel(CardData cardData, QObject* parent = nullptr);

    // `sourceChanged`: the list itself changed (its dictations may differ at equal positions).
    void setRows(const std::vector<Dictation>* source, std::vector<std::uint32_t> rows,
                 bool sourceChanged);
    // Whether the dictation at a position is shown; whether one shows before another.
    using Shows = std::function<bool(std::uint32_t)>;
    using Before = std::function<bool(std::uint32_t, std::uint32_t)>;
    // The same list after `change` (not a reset): the one dictation that changed gets its row
    // inserted, removed, moved or updated, where `shows` and `before` put it; the rest of the
    // rows stay as they are. The list is not looked at row by row.
    void apply(const ListChange& change, const Shows& shows, const Before& before);
    // The shown dictations, in order (a copy: for tests and tools).
    std::vector<Dictation> dictations() const;
    // The dictation of a row; none for an invalid index.
    std::optional<Dictation> dictationAt(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // The position a source position of before `change` has after it; none for the one that
    // left.
    static std::optional<std::uint32_t> shifted(std::uint32_t position, const ListChange& change);
    void removeRow(int row);
    void insertRow(int row, std::uint32_t position);
    const LibraryCardData& card(int row) const;
    const Dictation& at(int row) const;

    CardData cardData_;
    const std::vector<Dictation>* source_ = nullptr;
    std::vector<std::uint32_t> rows_;
    // By position in the source.
    mutable std::unordered_map<std::uint32_t, LibraryCardData> cards_;
    // What a row's key (LibraryCardRoles::rowKey) is made of: the set of cards, new with
    // every new list, and per position in the source the number of its card in the set (a
    // dictation changed in place has a new one).
    std::uint32_t cardSet_ = 0;
    std::vector<std::uint32_t> cardNumbers_;
    std::uint32_t nextCardNumber_ = 0;
    void numberCards();
    std::uint64_t rowKey(int row) const;
};

} // namespace orlune
