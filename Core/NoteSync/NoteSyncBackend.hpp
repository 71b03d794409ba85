#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/NoteSync/NoteSyncPushResult.hpp"
#include "Core/NoteSync/PendingNoteChange.hpp"
#include "Core/NoteSync/RemoteNoteChanges.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The cloud side of note sync. Failures are NoteSyncError; a cancelled caller sees Cancelled.
class NoteSyncBackend {
public:
    virtual ~NoteSyncBackend() = default;

    // The identity of the signed-in account; receipts and cursors are kept per scope.
    virtual Task<std::string> accountScope() = 0;
    // The next page after `cursor` (from the beginning when absent).
    virtual Task<RemoteNoteChanges>
    fetchChanges(std::optional<std::vector<std::uint8_t>> cursor) = 0;
    virtual Task<std::vector<NoteSyncPushResult>> push(std::vector<PendingNoteChange> changes) = 0;
    // The server's records of these notes now, for the ones kept aside as unreadable: readable
    // ones in `records`, the rest in `unreadable`; a note without a record is in neither. No
    // cursor, no more.
    virtual Task<RemoteNoteChanges> fetchNotes(std::vector<Uuid> ids) = 0;
    // Makes sure this machine can seal notes for the account: it holds the account's note key,
    // or the account has none yet and one is made. Throws keyFromAnotherMachine when the notes
    // are sealed with a key this machine lacks. The default has no key to check.
    virtual Task<void> checkKey() { co_return; }
};

} // namespace orlune
