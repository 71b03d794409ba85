#pragma once

#include <cstddef>

namespace orlune {

// How a library list model's list last changed, for a view that follows it row by row
// instead of taking the whole list again.
struct ListChange {
    enum class Kind {
        // Anything: take the whole list again.
        reset,
        // A record joined the list at `index`.
        inserted,
        // The record at `index` was replaced in place.
        replaced,
        // The record that was at `index` left the list.
        removed,
    };
    Kind kind = Kind::reset;
    std::size_t index = 0;

    bool operator==(const ListChange&) const = default;
};

} // namespace orlune
