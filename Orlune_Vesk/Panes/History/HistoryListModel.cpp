#include "Orlune_Vesk/Panes/History/HistoryListModel.hpp"

#include "OrluneUI/Content/Library/LibraryCardRoles.hpp"

#include <algorithm>
#include <numeric>

namespace orlune {
namespace {

// Cards kept composed (a card's dates are formatted, which is what a card costs): several
// screenfuls.
constexpr std::size_t kKeptCards = 2048;

} // namespace

HistoryListModel::HistoryListModel(CardData cardData, QObject* parent)
    : QAbstractListModel(parent)
    , cardData_(std::move(cardData)) {}

void HistoryListModel::setRows(const std::vector<Dictation>* source,
                               std::vector<std::uint32_t> rows, bool sourceChanged) {
    // Cards belong to dictations, not rows: a new query over the same list reuses them.
    if (sourceChanged || source != source_) {
        cards_.clear();
    }
    if (rows == rows_ && source == source_) {
        if (sourceChanged) {
            numberCards();
        }
        if (sourceChanged && !rows_.empty()) {
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        }
        return;
    }
    beginResetModel();
    source_ = source;
    rows_ = std::move(rows);
    if (sourceChanged || cardNumbers_.size() != (source_ != nullptr ? source_->size() : 0)) {
        numberCards();
    }
    endResetModel();
}

void HistoryListModel::numberCards() {
    ++cardSet_;
    const std::size_t count = source_ != nullptr ? source_->size() : 0;
    cardNumbers_.resize(count);
    std::iota(cardNumbers_.begin(), cardNumbers_.end(), 0u);
    nextCardNumber_ = static_cast<std::uint32_t>(count);
}

std::optional<std::uint32_t> HistoryListModel::shifted(std::uint32_t position,
                                                       const ListChange& change) {
    const auto at = static_cast<std::uint32_t>(change.index);
    switch (change.kind) {
    case ListChange::Kind::inserted:
        return position >= at ? position + 1 : position;
    case ListChange::Kind::removed:
        if (position == at) {
            return std::nullopt;
        }
        return position > at ? position - 1 : position;
    case ListChange::Kind::replaced:
    case ListChange::Kind::reset:
        break;
    }
    return position;
}

void HistoryListModel::removeRow(int row) {
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void HistoryListModel::insertRow(int row, std::uint32_t position) {
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, position);
    endInsertRows();
}

void HistoryListModel::apply(const ListChange& change, const Shows& shows, const Before& before) {
    if (change.kind == ListChange::Kind::reset || source_ == nullptr) {
        return;
    }
    const auto changedAt = static_cast<std::uint32_t>(change.index);
    // The changed dictation's card is a new one; the others keep theirs, and their heights.
    if (change.kind == ListChange::Kind::inserted && changedAt <= cardNumbers_.size()) {
        cardNumbers_.insert(cardNumbers_.begin() + changedAt, nextCardNumber_++);
    } else if (change.kind == ListChange::Kind::replaced && changedAt < cardNumbers_.size()) {
        cardNumbers_[changedAt] = nextCardNumber_++;
    } else if (change.kind == ListChange::Kind::removed && changedAt < cardNumbers_.size()) {
        cardNumbers_.erase(cardNumbers_.begin() + changedAt);
    }
    if (cardNumbers_.size() != source_->size()) {
        numberCards();
    }
    // The kept cards follow their dictations to their new positions; the changed one's goes.
    std::unordered_map<std::uint32_t, LibraryCardData> cards;
    for (auto& [position, card] : cards_) {
        const std::optional<std::uint32_t> now = shifted(position, change);
        if (now && !(change.kind == ListChange::Kind::replaced && position == changedAt)) {
            cards.emplace(*now, std::move(card));
        }
    }
    cards_ = std::move(cards);
    // The shown rows at their new positions (the same dictations in the same rows), the row
    // of the dictation that left the source taken out.
    int gone = -1;
    int oldRow = -1;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        std::uint32_t& position = rows_[row];
        if (position == changedAt && change.kind != ListChange::Kind::inserted) {
            (change.kind == ListChange::Kind::removed ? gone : oldRow) = static_cast<int>(row);
        } else if (position >= changedAt && change.kind == ListChange::Kind::inserted) {
            ++position;
        } else if (position > changedAt && change.kind == ListChange::Kind::removed) {
            --position;
        }
    }
    if (gone >= 0) {
        removeRow(gone);
        return;
    }
    if (change.kind == ListChange::Kind::removed) {
        return;
    }
    // The dictation that joined or changed: its row, where the display order puts it.
    if (!shows(changedAt)) {
        if (oldRow >= 0) {
            removeRow(oldRow);
        }
        return;
    }
    if (oldRow >= 0) {
        const bool inOrder =
            (oldRow == 0 || !before(changedAt, rows_[static_cast<std::size_t>(oldRow) - 1])) &&
            (static_cast<std::size_t>(oldRow) + 1 == rows_.size() ||
             !before(rows_[static_cast<std::size_t>(oldRow) + 1], changedAt));
        if (inOrder) {
            Q_EMIT dataChanged(index(oldRow), index(oldRow));
            return;
        }
        removeRow(oldRow);
    }
    const auto at = std::upper_bound(
        rows_.begin(), rows_.end(), changedAt,
        [&before](std::uint32_t p, std::uint32_t listed) { return before(p, listed); });
    insertRow(static_cast<int>(at - rows_.begin()), changedAt);
}

std::vector<Dictation> HistoryListModel::dictations() const {
    std::vector<Dictation> out;
    out.reserve(rows_.size());
    for (int row = 0; row < rowCount(); ++row) {
        out.push_back(at(row));
    }
    return out;
}

const Dictation& HistoryListModel::at(int row) const {
    const std::uint32_t position = rows_[static_cast<std::size_t>(row)];
    if (position >= source_->size()) {
        // The owner hands in new rows as soon as the list changes; until then, nothing.
        static const Dictation none;
        return none;
    }
    return (*source_)[position];
}

std::optional<Dictation> HistoryListModel::dictationAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= rowCount()) {
        return std::nullopt;
    }
    return at(index.row());
}

int HistoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || source_ == nullptr ? 0 : static_cast<int>(rows_.size());
}

const LibraryCardData& HistoryListModel::card(int row) const {
    const std::uint32_t position = rows_[static_cast<std::size_t>(row)];
    if (const auto found = cards_.find(position); found != cards_.end()) {
        return found->second;
    }
    if (cards_.size() >= kKeptCards) {
        cards_.clear();
    }
    return cards_.emplace(position, cardData_(at(row))).first->second;
}

std::uint64_t HistoryListModel::rowKey(int row) const {
    const std::uint32_t position = rows_[static_cast<std::size_t>(row)];
    const std::uint32_t number = position < cardNumbers_.size() ? cardNumbers_[position] : 0;
    return (static_cast<std::uint64_t>(cardSet_) << 32) | number;
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    if (role == LibraryCardRoles::rowKey) {
        // Answered without composing the card: a layout of every row asks for this alone.
        return QVariant::fromValue(qulonglong(rowKey(index.row())));
    }
    return LibraryCardRoles::data(card(index.row()), /*tappable=*/true, role);
}

Qt::ItemFlags HistoryListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (card(index.row()).audioURL) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

QHash<int, QByteArray> HistoryListModel::roleNames() const {
    return LibraryCardRoles::names();
}

} // namespace orlune
