#pragma once

#include "OrluneSpeech/Streaming/StreamingRecognizerKit.hpp"

#include <memory>
#include <string>

namespace orlune {

// The kit of this build: no runtime for the two streaming models installs on this platform, so
// it says so, and every recognizer it makes fails its load (and every other operation) with
// OrluneError::transcriberUnavailable carrying that reason. The engines above it then fall back
// as they do for a model that is not ready.
class UnavailableStreamingRecognizerKit final : public StreamingRecognizerKit {
public:
    static constexpr const char* kReason =
        "No runtime for the streaming speech models is installed on this system.";

    std::optional<std::string> unavailableReason() const override { return kReason; }
    std::shared_ptr<StreamingRecognizer> makeRecognizer(StreamingSpeechModel model) override;

    // A recognizer that fails its load and every other operation with
    // OrluneError::transcriberUnavailable carrying `reason` (and releases without a word).
    static std::shared_ptr<StreamingRecognizer> refusingRecognizer(std::string reason);
};

} // namespace orlune
