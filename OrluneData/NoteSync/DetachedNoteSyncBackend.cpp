#include "OrluneData/NoteSync/DetachedNoteSyncBackend.hpp"

#include "Core/NoteSync/NoteSyncError.hpp"

namespace orlune {

Task<std::string> DetachedNoteSyncBackend::accountScope() {
    throw NoteSyncError::backend(reason_, false);
    co_return {};
}

Task<RemoteNoteChanges>
DetachedNoteSyncBackend::fetchChanges(std::optional<std::vector<std::uint8_t>>) {
    throw NoteSyncError::backend(reason_, false);
    co_return {};
}

Task<std::vector<NoteSyncPushResult>>
DetachedNoteSyncBackend::push(std::vector<PendingNoteChange>) {
    throw NoteSyncError::backend(reason_, false);
    co_return {};
}

Task<RemoteNoteChanges> DetachedNoteSyncBackend::fetchNotes(std::vector<Uuid>) {
    throw NoteSyncError::backend(reason_, false);
    co_return {};
}

Task<void> DetachedNoteSyncBackend::checkKey() {
    throw NoteSyncError::backend(reason_, false);
    co_return;
}

} // namespace orlune
