#pragma once

#include "Core/NoteSync/RemoteNoteRecord.hpp"
#include "Core/NoteSync/UnreadableNoteRecord.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orlune {

// One page of the server's change feed.
struct RemoteNoteChanges {
    std::vector<RemoteNoteRecord> records;
    // Opaque position after this page; absent when the backend gave none.
    std::optional<std::vector<std::uint8_t>> cursor;
    bool hasMore = false;
    // Note records of the page this machine cannot read; the records after them still come.
    std::vector<UnreadableNoteRecord> unreadable;
    // Records the backend refused as they came (a deletion without a sealed tombstone), already
    // logged.
    int refused = 0;

    bool operator==(const RemoteNoteChanges&) const = default;
};

} // namespace orlune
