#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/NoteSync/SyncableNote.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orlune {

// One local change waiting to be pushed; built by the journal.
struct PendingNoteChange {
    Uuid noteID;
    // The journal revision the change carries; the acknowledgement is filed under it.
    Uuid revision;
    // Absent for a deletion.
    std::optional<SyncableNote> content;
    // The server version the change is based on; absent when none is known.
    std::optional<std::string> remoteVersion;
    // The highest record serial this machine acknowledged for the note: the write numbers
    // itself past it.
    std::int64_t remoteSerial = 0;

    bool operator==(const PendingNoteChange&) const = default;
};

} // namespace orlune
