#include "OrluneUI/Content/Library/LibraryCardListModel.hpp"

#include "OrluneUI/Content/Library/LibraryCardRoles.hpp"

namespace orlune {

LibraryCardListModel::LibraryCardListModel(bool tappable, QObject* parent)
    : QAbstractListModel(parent)
    , tappable_(tappable) {}

void LibraryCardListModel::setCards(std::vector<LibraryCardData> cards) {
    beginResetModel();
    cards_ = std::move(cards);
    endResetModel();
}

void LibraryCardListModel::setCard(int row, LibraryCardData card) {
    if (row < 0 || row >= rowCount() || cards_[static_cast<std::size_t>(row)] == card) {
        return;
    }
    cards_[static_cast<std::size_t>(row)] = std::move(card);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

int LibraryCardListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(cards_.size());
}

QVariant LibraryCardListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    return LibraryCardRoles::data(cards_[static_cast<std::size_t>(index.row())], tappable_, role);
}

Qt::ItemFlags LibraryCardListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (cards_[static_cast<std::size_t>(index.row())].audioURL) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

QHash<int, QByteArray> LibraryCardListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(LibraryCardRoles::names());
    return names;
}

} // namespace orlune
