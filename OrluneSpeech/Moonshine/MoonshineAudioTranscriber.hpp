#pragma once

#include "Core/Services/AudioTranscribing.hpp"

#include <memory>

namespace orlune {

class MoonshineModelManager;

// Whole-file transcription with "Moonshine v2 Medium": English only, on the manager's single
// lease, so a file and a live take never use the model at once. A value; copies share the
// manager.
class MoonshineAudioTranscriber final : public AudioTranscribing {
public:
    explicit MoonshineAudioTranscriber(std::shared_ptr<MoonshineModelManager> models,
                                       TranscriptionEngine engine = TranscriptionEngine::moonshine);

    TranscriptionEngine engine() const override { return engine_; }
    // Throws "Moonshine v2 Medium supports English only." before taking the lease, the
    // manager's errors (model not prepared, another take, the 30-minute limit), the file's and
    // the library's errors, OrluneError::noSpeechDetected for a blank text, Cancelled. The text
    // is returned as the library gave it, untrimmed.
    // The vocabulary is not used: the model takes no phrase hints.
    Task<std::string> transcribe(std::filesystem::path file, std::string localeIdentifier,
                                 std::vector<std::string> vocabulary) override;

private:
    static Task<std::string> run(std::shared_ptr<MoonshineModelManager> models,
                                 std::filesystem::path file, std::string localeIdentifier);

    std::shared_ptr<MoonshineModelManager> models_;
    TranscriptionEngine engine_;
};

} // namespace orlune
