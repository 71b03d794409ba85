#include "OrluneFeatures/Session/RecordingPhase.hpp"

namespace orlune {

namespace {

const char* kindName(RecordingPhase::Kind kind) {
    using Kind = RecordingPhase::Kind;
    switch (kind) {
    case Kind::idle:
        return "idle";
    case Kind::listening:
        return "listening";
    case Kind::paused:
        return "paused";
    case Kind::transcribing:
        return "transcribing";
    case Kind::finalizing:
        return "finalizing";
    case Kind::done:
        return "done";
    case Kind::failed:
        return "failed";
    }
    return "";
}

const char* errorName(OrluneError::Kind kind) {
    using Kind = OrluneError::Kind;
    switch (kind) {
    case Kind::transcriberUnavailable:
        return "transcriberUnavailable";
    case Kind::modelAssetMissing:
        return "modelAssetMissing";
    case Kind::cleanupFailed:
        return "cleanupFailed";
    case Kind::storeFailed:
        return "storeFailed";
    case Kind::microphonePermissionDenied:
        return "microphonePermissionDenied";
    case Kind::cancelled:
        return "cancelled";
    case Kind::recordingInterrupted:
        return "recordingInterrupted";
    case Kind::noSpeechDetected:
        return "noSpeechDetected";
    case Kind::audioInputProducedNothing:
        return "audioInputProducedNothing";
    }
    return "";
}

} // namespace

std::string RecordingPhase::description() const {
    std::string text = kindName(kind_);
    if (error_) {
        text += std::string("(") + errorName(error_->kind()) + ")";
    }
    return text;
}

} // namespace orlune
