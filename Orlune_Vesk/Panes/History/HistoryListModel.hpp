#pragma once

#include "Core/Records/Dictation.hpp"
#include "OrluneFeatures/Library/LibraryCardData.hpp"

#include <QAbstractListModel>
#include <functional>
#include <optional>
#include <vector>

namespace orlune {

// The visible dictations of the History pane as rows of library cards (LibraryCardRoles), in
// the order given. A card is composed the first time a row is asked for, so a list of any
// length costs what its shown rows cost; a new list whose rows are the same dictations in the
// same order changes only the rows that differ (one dataChanged each), anything else resets
// the model. Rows are tappable and, with a recording, editable (the card's inline player).
// GUI thread. (No Q_OBJECT: it has no signals of its own, and moc cannot read the records'
// headers.)
class HistoryListModel final : public QAbstractListModel {
public:
    using CardData = std::function<LibraryCardData(const Dictation&)>;

    explicit HistoryListModel(CardData cardData, QObject* parent = nullptr);

    void setDictations(std::vector<Dictation> dictations);
    const std::vector<Dictation>& dictations() const { return dictations_; }
    // The dictation of a row; none for an invalid index.
    std::optional<Dictation> dictationAt(const QModelIndex& index) const;
    // The row of the dictation `id`; invalid when it is not shown.
    QModelIndex indexOf(const Uuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const LibraryCardData& card(int row) const;

    CardData cardData_;
    std::vector<Dictation> dictations_;
    mutable std::vector<std::optional<LibraryCardData>> cards_;
};

} // namespace orlune
