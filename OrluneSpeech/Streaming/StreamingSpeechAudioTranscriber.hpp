#pragma once

#include "Core/Services/AudioTranscribing.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace orlune {

class StreamingRecognizer;
class StreamingSpeechModelManager;

// Whole-file transcription on a streaming model: the file is read as 16 kHz mono chunks
// (SpeechModelAudioFile) and fed into the manager's loaded recognizer one chunk at a time; the
// result is the recognizer's final text. Reading and decoding run on the awaiting task's
// executor, which should be a worker. While the model is not loaded a file goes to the fallback,
// when there is one, as a live take does. Holds only the engine that served the latest file;
// the manager serialises transcriptions.
class StreamingSpeechAudioTranscriber final : public AudioTranscribing {
public:
    // `supported` defaults to whether this machine's installed memory reaches the model's floor.
    // `fallback` (may be null) transcribes the files that arrive while the model is not loaded.
    explicit StreamingSpeechAudioTranscriber(std::shared_ptr<StreamingSpeechModelManager> models,
                                             std::optional<bool> supported = std::nullopt,
                                             std::shared_ptr<AudioTranscribing> fallback = nullptr);

    // The model's engine, or the fallback's once the fallback has served the latest file (what
    // a dictation made from that file records).
    TranscriptionEngine engine() const override;
    // Throws OrluneError::transcriberUnavailable "<name> needs English and a supported device."
    // for a machine below the floor or a locale that is not English, the fallback's errors, the
    // manager's errors (model not ready without a fallback, another transcription running),
    // SpeechModelAudioFile's and the recognizer's errors, OrluneError::noSpeechDetected for a file
    // with no frames or a blank text, and Cancelled. The text is returned as the recognizer gave
    // it, untrimmed. The vocabulary is not used by the model (it takes no phrase hints); the
    // fallback gets it.
    Task<std::string> transcribe(std::filesystem::path file, std::string localeIdentifier,
                                 std::vector<std::string> vocabulary) override;

    // Feeds the whole file into `recognizer` and returns its final text (the body that
    // transcribe hands to the manager).
    static Task<std::string> streamWholeFile(std::filesystem::path file,
                                             std::shared_ptr<StreamingRecognizer> recognizer);

    bool isSupported() const { return supported_; }

private:
    using Served = std::shared_ptr<std::atomic<TranscriptionEngine>>;

    static Task<std::string> run(std::shared_ptr<StreamingSpeechModelManager> models,
                                 bool supported, std::shared_ptr<AudioTranscribing> fallback,
                                 Served served, std::filesystem::path file,
                                 std::string localeIdentifier, std::vector<std::string> vocabulary);

    std::shared_ptr<StreamingSpeechModelManager> models_;
    bool supported_;
    std::shared_ptr<AudioTranscribing> fallback_;
    Served served_;
};

} // namespace orlune
