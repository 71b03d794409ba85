#pragma once

#include "OrluneFeatures/Library/LibraryCardData.hpp"

#include <QHash>
#include <QModelIndex>
#include <QVariant>

namespace orlune {

// The item-model roles a library card is drawn from: any list model of the library (history,
// notes) answers them and the LibraryCardDelegate paints its rows. A model whose rows have a
// recording marks them Qt::ItemIsEditable, so the delegate can open the row's inline player.
struct LibraryCardRoles {
    LibraryCardRoles() = delete;

    enum Role {
        resolvedTitle = Qt::UserRole + 1,
        snippet,
        meta,
        pinned,
        rewriteChanged,
        // The recording's path as a QString; empty without one.
        audioPath,
        audioDuration,
        // LibraryItemKind as an int.
        kind,
        // Whether a click opens the item (the card is a button with a hint).
        tappable,
        // A number (qulonglong) that stays the same while the row's card does: its high 32
        // bits name the model's current set of cards, its low 32 bits number the card densely
        // within that set. A delegate keeps the row's measured height under it, so laying out
        // a long list again costs no card. A model that gives none has its cards measured
        // every time.
        rowKey,
    };

    // The value of `role` for a card: the roles above, the title as the display text, and the
    // spoken label and hint as the accessible texts. An invalid QVariant for any other role.
    static QVariant data(const LibraryCardData& card, bool tappable, int role);
    // The card a row stands for, read back from its roles.
    static LibraryCardData cardData(const QModelIndex& index);
    static bool isTappable(const QModelIndex& index);
    // Names for the roles above (QAbstractItemModel::roleNames).
    static QHash<int, QByteArray> names();
};

} // namespace orlune
