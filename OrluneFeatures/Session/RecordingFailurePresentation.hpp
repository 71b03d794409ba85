#pragma once

#include <string>

namespace orlune {

// What the interface shows for a failed take.
struct RecordingFailurePresentation {
    // The headline.
    std::string title;
    // The explanation.
    std::string message;
    // The interface offers to open the privacy settings.
    bool showsOpenSettings = false;

    bool operator==(const RecordingFailurePresentation&) const = default;
};

} // namespace orlune
