#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/AudioTranscribing.hpp"
#include "Core/Services/SpeechTranscribing.hpp"
#include "OrluneSpeech/Capture/LiveTakeSlot.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace orlune {

// The live transcriber of a keyboard take, whose microphone belongs to the keyboard microphone
// session: it begins the take through a callback, waits for the user's stop, finishes the take,
// transcribes its file with a whole-file transcriber and deletes the file. The stream gives
// `transcribing` once the file is finished, then one `finalized`, or `interrupted` when the
// microphone was interrupted (an interrupted take with no words fails with
// OrluneError::recordingInterrupted). On any failure `cancelTake` is awaited before the stream
// ends with the error.
//
// One take at a time: a second `transcribe` while one runs ends at once with
// OrluneError::transcriberUnavailable(kBusyReason). Held by std::shared_ptr; transcribe,
// beginRun and requestStop may be called from any thread.
class KeyboardTakeTranscriber final : public SpeechTranscribing,
                                      public std::enable_shared_from_this<KeyboardTakeTranscriber> {
public:
    static constexpr const char* kBusyReason = "A keyboard take is already running.";

    // The take's steps, awaited on the transcriber's executor in this order.
    struct Callbacks {
        // Starts recording a take, or throws.
        std::function<Task<void>()> beginTake;
        // Ends the take and returns its file, which the transcriber deletes after use; a
        // recorder that keeps the audio must get it before this returns. May throw.
        std::function<Task<std::filesystem::path>()> finishTake;
        // Drops the take and its file, in any state (also when none was begun). Never throws.
        std::function<Task<void>()> cancelTake;
        // Whether the microphone was interrupted during the take.
        std::function<Task<bool>()> wasInterrupted;
    };

    // Takes run on `executor` (normally the main executor, where the session's callbacks
    // belong); it must outlive every take. Throws std::invalid_argument without a transcriber,
    // an executor or any callback.
    static std::shared_ptr<KeyboardTakeTranscriber>
    make(std::shared_ptr<AudioTranscribing> transcriber, Callbacks callbacks, Executor& executor);

    using SpeechTranscribing::transcribe;
    // The whole-file transcriber's engine.
    TranscriptionEngine engine() const override { return engine_; }
    // Starts a take at once; stopping to listen cancels it.
    Stream<TranscriptEvent> transcribe(std::string localeIdentifier,
                                       std::vector<std::string> vocabulary) override;
    // Arms the stop handling of the next take; ignored while a take runs.
    void beginRun() override;
    // Ends the armed or running take's recording, at once or as soon as it has begun.
    void requestStop() override;

    bool isBusy() const;

private:
    struct Take;

    KeyboardTakeTranscriber(std::shared_ptr<AudioTranscribing> transcriber, Callbacks callbacks,
                            Executor& executor);
    static Task<TranscriptEvent> record(std::weak_ptr<KeyboardTakeTranscriber> weak,
                                        std::shared_ptr<Take> take);

    TranscriptionEngine engine_;
    std::shared_ptr<AudioTranscribing> transcriber_;
    Callbacks callbacks_;
    Executor& executor_;
    LiveTakeSlot slot_;
};

} // namespace orlune
