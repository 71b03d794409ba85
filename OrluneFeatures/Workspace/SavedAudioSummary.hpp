#pragma once

#include <string>

namespace orlune {

// How much space the kept recordings take, as the settings pane shows it.
struct SavedAudioSummary {
    std::string sizeText = "None";
    bool hasAudio = false;

    bool operator==(const SavedAudioSummary&) const = default;
};

} // namespace orlune
