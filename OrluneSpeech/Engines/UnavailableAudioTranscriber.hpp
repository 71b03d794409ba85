#pragma once

#include "Core/Services/AudioTranscribing.hpp"

namespace orlune {

// The file transcriber of an engine that has none on the device: every request fails with
// OrluneError::transcriberUnavailable, so no other engine is used silently.
class UnavailableAudioTranscriber final : public AudioTranscribing {
public:
    static constexpr const char* kReason =
        "The selected speech engine is not prepared. No other engine was used.";

    explicit UnavailableAudioTranscriber(TranscriptionEngine engine)
        : engine_(engine) {}

    TranscriptionEngine engine() const override { return engine_; }
    // Always throws; the file is not touched and the vocabulary not used.
    Task<std::string> transcribe(std::filesystem::path file, std::string localeIdentifier,
                                 std::vector<std::string> vocabulary) override;

private:
    TranscriptionEngine engine_;
};

} // namespace orlune
