#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace orlune {

// What one request to an online transcription service may carry.
struct OnlineTranscriptionCapabilities {
    // The largest audio payload of one request.
    std::int64_t maximumRequestAudioBytes = 0;
    // The longest audio of one request.
    double maximumRequestDurationSeconds = 0;
    // File extensions the service accepts: lower case, without the dot.
    std::set<std::string> acceptedExtensions;

    bool operator==(const OnlineTranscriptionCapabilities&) const = default;
};

} // namespace orlune
