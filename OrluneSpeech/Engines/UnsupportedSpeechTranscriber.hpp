#pragma once

#include "Core/Services/SpeechTranscribing.hpp"

#include <string>

namespace orlune {

// The live transcriber that runs no engine: every take fails at once with
// OrluneError::transcriberUnavailable carrying `reason`. Thread-safe.
class UnsupportedSpeechTranscriber final : public SpeechTranscribing {
public:
    UnsupportedSpeechTranscriber(TranscriptionEngine engine, std::string reason)
        : engine_(engine)
        , reason_(std::move(reason)) {}

    using SpeechTranscribing::transcribe;
    TranscriptionEngine engine() const override { return engine_; }
    // A stream that yields nothing and ends with the error.
    Stream<TranscriptEvent> transcribe(std::string localeIdentifier,
                                       std::vector<std::string> vocabulary) override;
    // Does nothing.
    void beginRun() override {}
    // Does nothing.
    void requestStop() override {}

    const std::string& reason() const { return reason_; }

private:
    TranscriptionEngine engine_;
    std::string reason_;
};

} // namespace orlune
