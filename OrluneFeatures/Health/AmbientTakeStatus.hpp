#pragma once

#include "Core/Base/Date.hpp"
#include "Core/KeyboardVoice/AmbientVoiceStatus.hpp"
#include "OrluneFeatures/Health/CaptureHealth.hpp"
#include "OrluneFeatures/Session/RecordingPhase.hpp"

#include <optional>

namespace orlune {

// The ambient voice status of a take that runs in the host itself (the keyboard session builds
// its own from its snapshot). Pure.
struct AmbientTakeStatus {
    AmbientTakeStatus() = delete;

    // The status line of a take in `phase` with the capture's health, started at `startedAt`;
    // none before the take started and once it is over (idle, done, failed).
    static std::optional<AmbientVoiceStatus> forTake(const RecordingPhase& phase,
                                                     const CaptureHealth::Status& health,
                                                     const std::optional<Date>& startedAt);
};

} // namespace orlune
