#include "OrluneFeatures/Health/AmbientTakeStatus.hpp"

namespace orlune {

std::optional<AmbientVoiceStatus> AmbientTakeStatus::forTake(const RecordingPhase& phase,
                                                             const CaptureHealth::Status& health,
                                                             const std::optional<Date>& startedAt) {
    using Ambient = AmbientVoiceStatus::Phase;
    if (!startedAt) {
        return std::nullopt;
    }
    switch (phase.kind()) {
    case RecordingPhase::Kind::listening:
        if (const auto stall = health.stallReason()) {
            return AmbientVoiceStatus::fromStart(Ambient::stalled, *startedAt,
                                                 CaptureHealth::label(*stall));
        }
        return AmbientVoiceStatus::fromStart(Ambient::recording, *startedAt,
                                             "Listening - Finish when you're done");
    case RecordingPhase::Kind::paused: {
        const auto pause = health.pauseReason();
        if (pause && *pause != CaptureHealth::PauseReason::byYou) {
            return AmbientVoiceStatus::fromStart(Ambient::paused, *startedAt,
                                                 CaptureHealth::label(*pause));
        }
        return AmbientVoiceStatus::fromStart(Ambient::paused, *startedAt, "Paused - tap Resume");
    }
    case RecordingPhase::Kind::transcribing:
        return AmbientVoiceStatus::fromStart(Ambient::transcribing, *startedAt,
                                             "Transcribing your words");
    case RecordingPhase::Kind::finalizing:
        return AmbientVoiceStatus::fromStart(Ambient::polishing, *startedAt, "Saving your words");
    case RecordingPhase::Kind::idle:
    case RecordingPhase::Kind::done:
    case RecordingPhase::Kind::failed:
        break;
    }
    return std::nullopt;
}

} // namespace orlune
