#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/SpeechTranscribing.hpp"
#include "OrluneSpeech/Capture/LiveTakeSlot.hpp"

#include <functional>
#include <memory>

namespace orlune {

class AudioEngineCapture;
class LiveAudioTap;
class SystemSpeechRuntime;

// The live transcriber of the system speech engine: per take it checks the engine, asks for
// microphone and speech access, resolves the locale, makes sure the model is installed, opens
// the microphone through AudioEngineCapture in the analyzer format and turns the analyzer's
// results into events: `volatile` while an utterance runs, `finalized` at the end of each
// utterance, and exactly one terminal `finalized` or `interrupted` (or an error) when the take
// ends. The microphone opens before the analyzer is made (the runtime reuses its analyzers, so
// that is mostly at once), its audio buffered meanwhile. One take at a time: a second `transcribe`
// while one runs fails with kBusyReason and leaves the running take and its stop alone. Held by
// std::shared_ptr; transcribe, beginRun and requestStop may be called from any thread. The
// vocabulary is kept with the take but not used: the recogniser has no pronunciations for it.
class SystemSpeechTranscriber final : public SpeechTranscribing,
                                      public std::enable_shared_from_this<SystemSpeechTranscriber> {
public:
    struct Dependencies {
        std::shared_ptr<const SystemSpeechRuntime> runtime;
        // Takes run here (decoding included); it must outlive every take. A worker executor,
        // not the main loop.
        Executor* executor = nullptr;
        // Defaults to SpeechAuthorizationCoordinator::requestMicrophoneAndSpeechAccess.
        std::function<Task<bool>()> requestAccess;
        // Defaults to a PulseAudio AudioEngineCapture feeding the given writer.
        std::function<std::unique_ptr<AudioEngineCapture>(std::shared_ptr<LiveAudioTap>)>
            makeCapture;
    };

    static std::shared_ptr<SystemSpeechTranscriber> make(std::shared_ptr<LiveAudioTap> audioTap,
                                                         Dependencies dependencies);

    using SpeechTranscribing::transcribe;
    TranscriptionEngine engine() const override { return TranscriptionEngine::appleSpeechAnalyzer; }
    Stream<TranscriptEvent> transcribe(std::string localeIdentifier,
                                       std::vector<std::string> vocabulary) override;
    // Arms the stop handling of the next take; ignored while a take runs, so that the running
    // take keeps its stop.
    void beginRun() override;
    // Stops the armed or running take's capture (at once, or as soon as it has started).
    void requestStop() override;

    // Whether a take is running.
    bool isBusy() const;

private:
    struct Take;

    SystemSpeechTranscriber(std::shared_ptr<LiveAudioTap> audioTap, Dependencies dependencies);
    static Task<void> runTake(std::weak_ptr<SystemSpeechTranscriber> weak,
                              std::shared_ptr<Take> take);
    static Task<std::string> analyze(std::shared_ptr<Take> take);

    std::shared_ptr<LiveAudioTap> audioTap_;
    Dependencies dependencies_;
    LiveTakeSlot slot_;
};

} // namespace orlune
