#pragma once

#include <cstdint>

namespace orlune {

// How far a multi-part upload has come.
struct OnlineTranscriptionProgress {
    std::int64_t completedParts = 0;
    std::int64_t totalParts = 0;

    bool operator==(const OnlineTranscriptionProgress&) const = default;
};

} // namespace orlune
