#include "OrluneUI/Content/Library/LibraryCardRoles.hpp"

#include "OrluneUI/Content/Library/LibraryCardLook.hpp"

namespace orlune {

QVariant LibraryCardRoles::data(const LibraryCardData& card, bool isTappable, int role) {
    switch (role) {
    case Qt::DisplayRole:
    case resolvedTitle:
        return QString::fromStdString(card.resolvedTitle);
    case Qt::AccessibleTextRole:
        return LibraryCardLook::spokenLabel(card);
    case Qt::AccessibleDescriptionRole: {
        // The player of a card's recording opens in place on the edit key: said, since the
        // painted card shows no control a screen reader could find.
        QString hint = isTappable ? LibraryCardLook::hint(card.kind) : QString();
        if (card.audioURL) {
            hint += (hint.isEmpty() ? QString() : QStringLiteral(". ")) +
                    QStringLiteral("F2 opens the player of its recording");
        }
        return hint;
    }
    case snippet:
        return QString::fromStdString(card.snippet);
    case meta:
        return QString::fromStdString(card.meta);
    case pinned:
        return card.pinned;
    case rewriteChanged:
        return card.rewriteChanged;
    case audioPath:
        return card.audioURL ? QString::fromStdString(card.audioURL->string()) : QString();
    case audioDuration:
        return card.audioDuration;
    case kind:
        return static_cast<int>(card.kind);
    case tappable:
        return isTappable;
    default:
        return {};
    }
}

LibraryCardData LibraryCardRoles::cardData(const QModelIndex& index) {
    LibraryCardData card;
    card.resolvedTitle = index.data(resolvedTitle).toString().toStdString();
    card.snippet = index.data(snippet).toString().toStdString();
    card.meta = index.data(meta).toString().toStdString();
    card.pinned = index.data(pinned).toBool();
    card.rewriteChanged = index.data(rewriteChanged).toBool();
    const QString path = index.data(audioPath).toString();
    if (!path.isEmpty()) {
        card.audioURL = std::filesystem::path(path.toStdString());
    }
    card.audioDuration = index.data(audioDuration).toDouble();
    card.kind = index.data(kind).toInt() == static_cast<int>(LibraryItemKind::note)
                    ? LibraryItemKind::note
                    : LibraryItemKind::dictation;
    return card;
}

bool LibraryCardRoles::isTappable(const QModelIndex& index) {
    return index.data(tappable).toBool();
}

QHash<int, QByteArray> LibraryCardRoles::names() {
    return {{resolvedTitle, "resolvedTitle"},
            {snippet, "snippet"},
            {meta, "meta"},
            {pinned, "pinned"},
            {rewriteChanged, "rewriteChanged"},
            {audioPath, "audioPath"},
            {audioDuration, "audioDuration"},
            {kind, "kind"},
            {tappable, "tappable"}};
}

} // namespace orlune
