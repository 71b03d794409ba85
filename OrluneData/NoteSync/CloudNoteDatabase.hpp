#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/NoteSync/RemoteNoteChanges.hpp"
#include "OrluneData/NoteSync/CloudNoteWrite.hpp"
#include "OrluneData/NoteSync/CloudNoteWriteResult.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The notes as one record each in the user's private cloud zone. Failures are NoteSyncError;
// a cancelled caller sees Cancelled.
class CloudNoteDatabase {
public:
    virtual ~CloudNoteDatabase() = default;

    virtual Task<std::string> accountIdentity() = 0;
    virtual Task<RemoteNoteChanges>
    fetchChanges(std::optional<std::vector<std::uint8_t>> cursor) = 0;
    // One result per note the server reported on; every save names the version it expects.
    virtual Task<std::vector<CloudNoteWriteResult>> write(std::vector<CloudNoteWrite> writes) = 0;
    // The server's records of these notes now: readable ones, unreadable ones, none for a note
    // without a record (as NoteSyncBackend::fetchNotes).
    virtual Task<RemoteNoteChanges> fetchNotes(std::vector<Uuid> ids) = 0;
    // See NoteSyncBackend::checkKey; the default has no key to check.
    virtual Task<void> checkKey() { co_return; }
};

} // namespace orlune
