#pragma once

#include <string>

namespace orlune {

// One cleanup stage as the settings and detail views list it. Identified by `id`.
struct CleanupStageInfo {
    // Stable identifier of the stage.
    std::string id;
    std::string title;
    // One-sentence explanation.
    std::string detail;
    // Whether the stage runs with the current settings.
    bool active = false;

    bool operator==(const CleanupStageInfo&) const = default;
};

} // namespace orlune
