#pragma once

#include "Core/Services/AudioTranscribing.hpp"

#include <atomic>
#include <functional>
#include <memory>

namespace orlune {

class SystemSpeechRuntime;

// Transcribes a whole audio file (any format FFmpeg reads) with the system speech engine and
// returns the final text: the final results of every utterance, joined by TranscriptText.
// Decoding and recognition run on a thread of their own; the awaiting task is free meanwhile.
class SystemAudioFileTranscriber final : public AudioTranscribing {
public:
    using SpeechAccess = std::function<Task<bool>()>;
    // Told how far recognition has come, in seconds of the file's audio: after every
    // kProgressStep seconds and once at the end. Called on the recognition's own thread.
    using Progress = std::function<void(double transcribedSeconds)>;
    static constexpr double kProgressStep = 5;

    // `requestSpeech` defaults to SpeechAuthorizationCoordinator::requestSpeechAccess.
    explicit SystemAudioFileTranscriber(std::shared_ptr<const SystemSpeechRuntime> runtime,
                                        SpeechAccess requestSpeech = {}, Progress progress = {});

    TranscriptionEngine engine() const override { return TranscriptionEngine::appleSpeechAnalyzer; }
    // Throws OrluneError::transcriberUnavailable when the engine cannot run here or speech
    // access is off (the file is not opened then), OrluneError::modelAssetMissing for a locale
    // it does not serve, AudioFileReadError when the file cannot be read. A file without speech
    // gives the empty text. Cancelling the awaiting task stops the work. The vocabulary is not
    // used: the recogniser has no pronunciations for the user's phrases.
    Task<std::string> transcribe(std::filesystem::path file, std::string localeIdentifier,
                                 std::vector<std::string> vocabulary) override;

    // The transcript of `file` for a supported `locale`, on the calling thread; stops early
    // (returning what it has) once `stop` is true. Throws as transcribe does.
    static std::string transcribeBlocking(const SystemSpeechRuntime& runtime,
                                          const std::filesystem::path& file,
                                          const std::string& locale, const std::atomic<bool>& stop,
                                          const Progress& progress = {});

    bool isAvailable() const;

private:
    static Task<std::string> run(std::shared_ptr<const SystemSpeechRuntime> runtime,
                                 SpeechAccess requestSpeech, Progress progress,
                                 std::filesystem::path file, std::string localeIdentifier);

    std::shared_ptr<const SystemSpeechRuntime> runtime_;
    SpeechAccess requestSpeech_;
    Progress progress_;
};

} // namespace orlune
