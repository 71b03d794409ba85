#pragma once

#include <cstdint>

namespace orlune {

// How many players hold a playback claim. A plain value; the count never goes below 0.
struct PlaybackSessionRefCount {
    std::int64_t activeCount = 0;

    // One claim more; true when this was the first (the count is now exactly 1).
    bool increment() {
        ++activeCount;
        return activeCount == 1;
    }
    // One claim fewer; true when that was the last (1 to 0). Below 1 it changes nothing and
    // returns false.
    bool decrement() {
        if (activeCount < 1) {
            return false;
        }
        --activeCount;
        return activeCount == 0;
    }

    bool operator==(const PlaybackSessionRefCount&) const = default;
};

} // namespace orlune
