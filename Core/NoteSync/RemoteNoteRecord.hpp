#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/NoteSync/SyncableNote.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orlune {

// One note as the server holds it.
struct RemoteNoteRecord {
    Uuid noteID;
    // Absent when the note was deleted on the server.
    std::optional<SyncableNote> content;
    // Opaque server version; only compared and sent back as a change's remoteVersion.
    std::string version;
    // The writers' count of the record's versions, sealed with it (each write numbers itself
    // past the version it replaced), so a server cannot pass an old version off as new; 0 for a
    // record of the earlier format, which had none.
    std::int64_t serial = 0;

    bool isDeletion() const { return !content.has_value(); }
    bool operator==(const RemoteNoteRecord&) const = default;
};

} // namespace orlune
