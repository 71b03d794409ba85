#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/NoteSync/SyncableNote.hpp"

#include <optional>
#include <string>

namespace orlune {

// One write of one note.
struct CloudNoteWrite {
    Uuid noteID;
    // Absent: delete the note's record.
    std::optional<SyncableNote> content;
    // The change tag the writer last saw; absent when it believes no record exists.
    std::optional<std::string> expectedVersion;

    bool operator==(const CloudNoteWrite&) const = default;
};

} // namespace orlune
