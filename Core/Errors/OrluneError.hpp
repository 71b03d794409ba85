#pragma once

#include <exception>
#include <string>

namespace orlune {

// The error of dictation failures: capture, recognition, cleanup and saving throw it; the
// session shows errorDescription() to the user. A plain value; may cross threads.
class OrluneError : public std::exception {
public:
    enum class Kind {
        transcriberUnavailable, // payload: reason
        modelAssetMissing,      // payload: locale identifier
        cleanupFailed,          // payload: reason
        storeFailed,            // payload: reason
        microphonePermissionDenied,
        cancelled,
        recordingInterrupted,
        noSpeechDetected,
        audioInputProducedNothing,
    };

    static OrluneError transcriberUnavailable(std::string reason) {
        return {Kind::transcriberUnavailable, std::move(reason)};
    }
    static OrluneError modelAssetMissing(std::string locale) {
        return {Kind::modelAssetMissing, std::move(locale)};
    }
    static OrluneError cleanupFailed(std::string reason) {
        return {Kind::cleanupFailed, std::move(reason)};
    }
    static OrluneError storeFailed(std::string reason) {
        return {Kind::storeFailed, std::move(reason)};
    }
    static OrluneError microphonePermissionDenied() {
        return {Kind::microphonePermissionDenied, {}};
    }
    static OrluneError cancelled() { return {Kind::cancelled, {}}; }
    static OrluneError recordingInterrupted() { return {Kind::recordingInterrupted, {}}; }
    static OrluneError noSpeechDetected() { return {Kind::noSpeechDetected, {}}; }
    static OrluneError audioInputProducedNothing() { return {Kind::audioInputProducedNothing, {}}; }

    Kind kind() const { return kind_; }
    // The reason or locale of the four cases that carry one; empty otherwise.
    const std::string& payload() const { return payload_; }

    // The user-facing text, always present.
    const std::string& errorDescription() const { return description_; }
    const std::string& userMessage() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // Same case and, for the cases with a payload, equal payload texts.
    bool operator==(const OrluneError& other) const {
        return kind_ == other.kind_ && payload_ == other.payload_;
    }

private:
    OrluneError(Kind kind, std::string payload);
    Kind kind_;
    std::string payload_;
    std::string description_;
};

} // namespace orlune
