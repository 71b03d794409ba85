#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/NoteSync/SyncableNote.hpp"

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

    bool isDeletion() const { return !content.has_value(); }
    bool operator==(const RemoteNoteRecord&) const = default;
};

} // namespace orlune
