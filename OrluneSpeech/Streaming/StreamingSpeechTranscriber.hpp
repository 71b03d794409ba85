#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/SpeechTranscribing.hpp"
#include "OrluneSpeech/Capture/LiveTakeSlot.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace orlune {

class LiveAudioTap;
class StreamingAudioCapture;
class StreamingRecognizer;
class StreamingSpeechModelManager;

// The live engine of the two streaming models. Per take it borrows the model's loaded
// recognizer from the manager, opens the microphone through StreamingAudioCapture, feeds every
// buffer to the recognizer, reports its partial text as `volatile` events and ends with one
// `finalized` (or `interrupted`) event carrying the final text, or an error. When the model
// cannot serve the take (not English, a machine below its floor, not loaded) the fallback runs
// the whole take and its events pass through unchanged; a model that is merely not loaded is
// also loaded in the background for the next take (never downloaded: that needs consent).
//
// One take at a time: a second `transcribe` while one runs fails with "Another transcription is
// still running." and leaves the running take and its stop alone. Held by std::shared_ptr;
// transcribe, beginRun and requestStop may be called from any thread.
class StreamingSpeechTranscriber final
    : public SpeechTranscribing,
      public std::enable_shared_from_this<StreamingSpeechTranscriber> {
public:
    static constexpr const char* kBusyReason = "Another transcription is still running.";

    using MakeCapture =
        std::function<std::unique_ptr<StreamingAudioCapture>(std::shared_ptr<LiveAudioTap>)>;

    struct Parts {
        StreamingSpeechModel model = StreamingSpeechModel::nemotron;
        std::shared_ptr<StreamingSpeechModelManager> models;
        std::shared_ptr<SpeechTranscribing> fallback;
        // The machine can run the model.
        bool supported = true;
        // Load a model that is on disk but not loaded, in the background, for the next take.
        bool prepareWhenMissing = true;
        // Defaults to SpeechAuthorizationCoordinator::requestMicrophoneAccess.
        std::function<Task<bool>()> requestMicrophone;
        std::shared_ptr<LiveAudioTap> audioTap;
        // Takes run here; it must outlive every take. A worker executor, not the main loop.
        Executor* executor = nullptr;
        // Defaults to a PulseAudio StreamingAudioCapture feeding the given writer.
        MakeCapture makeCapture;
    };

    static std::shared_ptr<StreamingSpeechTranscriber> make(Parts parts);

    using SpeechTranscribing::transcribe;
    // The model's engine (nemotron or parakeet), or the fallback's once the fallback has run
    // the latest take: what the dictation of that take records.
    TranscriptionEngine engine() const override;
    // Starts the take at once. `vocabulary` is not used by the model; the fallback gets it.
    Stream<TranscriptEvent> transcribe(std::string localeIdentifier,
                                       std::vector<std::string> vocabulary) override;
    // Arms the stop handling of the next take; ignored while a take runs.
    void beginRun() override;
    // Stops the armed or running take's capture (or its fallback), at once or as soon as it
    // has started.
    void requestStop() override;

    // Whether a take is running.
    bool isBusy() const;

private:
    struct Take;

    explicit StreamingSpeechTranscriber(Parts parts);
    static Task<void> runTake(std::weak_ptr<StreamingSpeechTranscriber> weak,
                              std::shared_ptr<Take> take);
    // The fallback's take; what it failed with, if it did.
    static Task<std::exception_ptr> fallbackTake(std::weak_ptr<StreamingSpeechTranscriber> weak,
                                                 std::shared_ptr<Take> take, std::string reason);
    static Task<std::string> liveTake(std::weak_ptr<StreamingSpeechTranscriber> weak,
                                      std::shared_ptr<Take> take,
                                      std::shared_ptr<StreamingRecognizer> recognizer);
    static Task<void> prepareInBackground(std::shared_ptr<StreamingSpeechModelManager> models);

    Parts parts_;
    LiveTakeSlot slot_;
    std::atomic<TranscriptionEngine> served_;
};

} // namespace orlune
