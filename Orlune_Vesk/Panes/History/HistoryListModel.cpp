#include "Orlune_Vesk/Panes/History/HistoryListModel.hpp"

#include "OrluneUI/Content/Library/LibraryCardRoles.hpp"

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
        if (sourceChanged && !rows_.empty()) {
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        }
        return;
    }
    beginResetModel();
    source_ = source;
    rows_ = std::move(rows);
    endResetModel();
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

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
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
