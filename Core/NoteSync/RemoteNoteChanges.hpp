#pragma once

#include "Core/NoteSync/RemoteNoteRecord.hpp"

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

    bool operator==(const RemoteNoteChanges&) const = default;
};

} // namespace orlune
