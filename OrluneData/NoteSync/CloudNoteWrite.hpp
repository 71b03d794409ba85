#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/NoteSync/SyncableNote.hpp"

#include <cstdint>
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
    // The highest record serial the writer acknowledged: the write numbers itself past it (and
    // past the serial of the record it replaces).
    std::int64_t baseSerial = 0;

    bool operator==(const CloudNoteWrite&) const = default;
};

} // namespace orlune
