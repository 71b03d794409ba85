#include "Core/Audio/AcousticPresenceGate.hpp"

#include <algorithm>

namespace orlune {

AcousticPresenceGate::Configuration::Configuration(float threshold, int frames)
    : levelThreshold(std::clamp(threshold, 0.0F, 1.0F))
    , onsetFrames(std::max(frames, 1)) {}

void AcousticPresenceGate::update(float level) {
    if (hasPresence_) {
        return;
    }
    if (configuration_.levelThreshold <= level) {
        // Latching at the onset count keeps the counter from ever overflowing.
        ++consecutivePresenceFrames_;
        if (consecutivePresenceFrames_ >= configuration_.onsetFrames) {
            hasPresence_ = true;
        }
    } else {
        consecutivePresenceFrames_ = 0;
    }
}

} // namespace orlune
