#include "Orlune_Vesk/Panes/History/HistoryListModel.hpp"

#include "OrluneUI/Content/Library/LibraryCardRoles.hpp"

namespace orlune {

HistoryListModel::HistoryListModel(CardData cardData, QObject* parent)
    : QAbstractListModel(parent)
    , cardData_(std::move(cardData)) {}

void HistoryListModel::setDictations(std::vector<Dictation> dictations) {
    const bool sameRows =
        dictations.size() == dictations_.size() &&
        std::equal(dictations.begin(), dictations.end(), dictations_.begin(),
                   [](const Dictation& a, const Dictation& b) { return a.id == b.id; });
    if (!sameRows) {
        beginResetModel();
        dictations_ = std::move(dictations);
        cards_.assign(dictations_.size(), std::nullopt);
        endResetModel();
        return;
    }
    for (std::size_t row = 0; row < dictations.size(); ++row) {
        if (dictations[row] == dictations_[row]) {
            continue;
        }
        dictations_[row] = std::move(dictations[row]);
        cards_[row].reset();
        const QModelIndex changed = index(static_cast<int>(row));
        Q_EMIT dataChanged(changed, changed);
    }
}

std::optional<Dictation> HistoryListModel::dictationAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= rowCount()) {
        return std::nullopt;
    }
    return dictations_[static_cast<std::size_t>(index.row())];
}

QModelIndex HistoryListModel::indexOf(const Uuid& id) const {
    for (std::size_t row = 0; row < dictations_.size(); ++row) {
        if (dictations_[row].id == id) {
            return index(static_cast<int>(row));
        }
    }
    return {};
}

int HistoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(dictations_.size());
}

const LibraryCardData& HistoryListModel::card(int row) const {
    std::optional<LibraryCardData>& cached = cards_[static_cast<std::size_t>(row)];
    if (!cached) {
        cached = cardData_(dictations_[static_cast<std::size_t>(row)]);
    }
    return *cached;
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    return LibraryCardRoles::data(card(index.row()), /*tappable=*/true, role);
}

Qt::ItemFlags HistoryListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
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
