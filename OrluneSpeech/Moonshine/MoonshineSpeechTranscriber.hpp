#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Services/SpeechTranscribing.hpp"
#include "OrluneSpeech/Capture/LiveTakeSlot.hpp"

#include <functional>
#include <memory>

namespace orlune {

class LiveAudioTap;
class MoonshineModelManager;
class StreamingAudioCapture;

// The live "Moonshine v2 Medium" engine: per take it leases the model, opens the microphone
// through StreamingAudioCapture, converts each buffer to 16 kHz mono samples, feeds them to the
// manager's stream and reports the growing text as a `volatile` event after every buffer, then
// exactly one `finalized` or `interrupted` event, or an error. English only. One take at a time:
// a second `transcribe` while one runs fails with "A Moonshine take is already running." and
// leaves the running take and its stop alone. Held by std::shared_ptr; transcribe, beginRun and
// requestStop may be called from any thread.
class MoonshineSpeechTranscriber final
    : public SpeechTranscribing,
      public std::enable_shared_from_this<MoonshineSpeechTranscriber> {
public:
    static constexpr const char* kBusyReason = "A Moonshine take is already running.";
    static constexpr const char* kEnglishOnly = "Moonshine v2 Medium supports English only.";

    using MakeCapture =
        std::function<std::unique_ptr<StreamingAudioCapture>(std::shared_ptr<LiveAudioTap>)>;

    struct Parts {
        std::shared_ptr<MoonshineModelManager> models;
        // The recording writer the capture feeds; none when audio is not kept.
        std::shared_ptr<LiveAudioTap> audioTap;
        // Defaults to SpeechAuthorizationCoordinator::requestMicrophoneAccess.
        std::function<Task<bool>()> requestMicrophone;
        // Takes run here; it must outlive every take. A worker executor, not the main loop.
        Executor* executor = nullptr;
        // Defaults to a PulseAudio StreamingAudioCapture feeding the given writer.
        MakeCapture makeCapture;
    };

    static std::shared_ptr<MoonshineSpeechTranscriber> make(Parts parts);

    using SpeechTranscribing::transcribe;
    TranscriptionEngine engine() const override { return TranscriptionEngine::moonshine; }
    // Starts the take at once; the vocabulary is not used by this engine.
    Stream<TranscriptEvent> transcribe(std::string localeIdentifier,
                                       std::vector<std::string> vocabulary) override;
    // Arms the stop handling of the next take; ignored while a take runs.
    void beginRun() override;
    // Stops the armed or running take's capture, at once or as soon as it has started.
    void requestStop() override;

    bool isActive() const;

private:
    struct Take;

    explicit MoonshineSpeechTranscriber(Parts parts);
    static Task<void> runTake(std::weak_ptr<MoonshineSpeechTranscriber> weak,
                              std::shared_ptr<Take> take);
    static Task<void> capture(std::weak_ptr<MoonshineSpeechTranscriber> weak,
                              std::shared_ptr<Take> take, Uuid lease);

    Parts parts_;
    LiveTakeSlot slot_;
};

} // namespace orlune
