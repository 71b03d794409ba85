#include "Core/Errors/OrluneError.hpp"

namespace orlune {

namespace {

std::string describe(OrluneError::Kind kind, const std::string& payload) {
    using Kind = OrluneError::Kind;
    switch (kind) {
    case Kind::transcriberUnavailable:
        return "Speech recognition is unavailable: " + payload;
    case Kind::modelAssetMissing:
        return "The on-device speech model for " + payload + " isn\u2019t installed yet.";
    case Kind::cleanupFailed:
        return "Cleanup couldn\u2019t finish: " + payload;
    case Kind::storeFailed:
        return "Couldn\u2019t save: " + payload;
    case Kind::microphonePermissionDenied:
        return "Microphone access is off. Enable it in Settings to dictate.";
    case Kind::cancelled:
        return "Cancelled.";
    case Kind::recordingInterrupted:
        return "Recording was interrupted.";
    case Kind::noSpeechDetected:
        return "No speech was picked up. Check your microphone and try again.";
    case Kind::audioInputProducedNothing:
        return "Your microphone didn\u2019t send any audio. Pick a different input in Settings.";
    }
    return {};
}

} // namespace

OrluneError::OrluneError(Kind kind, std::string payload)
    : kind_(kind)
    , payload_(std::move(payload))
    , description_(describe(kind_, payload_)) {}

} // namespace orlune
