#pragma once

#include <filesystem>

namespace orlune {

// A finished keyboard take: its ".m4a" file and its length in seconds (greater than zero when
// the session made it). The file belongs to whoever received the take.
struct KeyboardAudioTake {
    std::filesystem::path url;
    double duration = 0;

    bool operator==(const KeyboardAudioTake&) const = default;
};

} // namespace orlune
