#pragma once

#include "OrluneFeatures/Library/LibraryCardData.hpp"

#include <QAbstractListModel>
#include <vector>

namespace orlune {

// A list model of ready-made cards (LibraryCardRoles), for lists whose owner prepares the
// cards itself. A change to one card is one dataChanged for its row. GUI thread.
class LibraryCardListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    // `tappable`: a click opens the item.
    explicit LibraryCardListModel(bool tappable, QObject* parent = nullptr);

    void setCards(std::vector<LibraryCardData> cards);
    // Replaces one card; nothing when it is unchanged or `row` is out of range.
    void setCard(int row, LibraryCardData card);
    const std::vector<LibraryCardData>& cards() const { return cards_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool tappable_;
    std::vector<LibraryCardData> cards_;
};

} // namespace orlune
