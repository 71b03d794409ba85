#pragma once

#include "OrluneSpeech/Streaming/StreamingRecognizer.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The on-device speech-model kit: it makes the streaming recognizers of the two model variants
// (the 560 ms Nemotron and the 320 ms Parakeet Unified), each with the kit's default model
// configuration. Thread-safe.
class StreamingRecognizerKit {
public:
    virtual ~StreamingRecognizerKit() = default;

    // Why no recognizer of this kit can run here, in words a user can read; none when it can.
    virtual std::optional<std::string> unavailableReason() const = 0;
    // Why this model's recognizer cannot run here (the kit's reason, or the model's own); none
    // when it can.
    virtual std::optional<std::string> unavailableReasonFor(StreamingSpeechModel) const {
        return unavailableReason();
    }
    // Whether `folder` holds what this kit records of a complete, checked download of the
    // model, judged without reading the whole model (a load checks the rest). True for a kit
    // that records nothing beyond the files.
    virtual bool holdsInstalledModel(StreamingSpeechModel, const std::filesystem::path&) const {
        return true;
    }
    // A new recognizer of the model's variant, not loaded yet.
    virtual std::shared_ptr<StreamingRecognizer> makeRecognizer(StreamingSpeechModel model) = 0;
};

} // namespace orlune
