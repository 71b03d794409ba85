#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/AudioTranscribing.hpp"
#include "Core/Services/SpeechTranscribing.hpp"
#include "OrluneSpeech/Capture/LiveTakeSlot.hpp"
#include "OrluneSpeech/Online/OnlineAudioCapturing.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace orlune {

class LiveAudioTap;

// The live engine of online transcription. It shows no words while the user speaks: each take
// is recorded to a file (OnlineMicrophoneCapture) until the user stops it or an hour has
// passed, then the stream yields `transcribing`, the file is uploaded through the whole-file
// transcriber (normally an OnlineAudioTranscriber, whose key is checked before the microphone
// opens) and the text arrives as one `finalized`, or `interrupted` when the microphone was
// interrupted. The recording is deleted afterwards, except when the upload fails: then the
// stream ends with a KeptRecordingError that says where the recording was kept for another
// attempt. A take without detected speech gives the empty text whatever the service heard.
//
// One take at a time: a second `transcribe` while one runs fails at once with
// OrluneError::transcriberUnavailable(kBusyReason) and leaves the running take alone.
// Held by std::shared_ptr; transcribe, beginRun and requestStop may be called from any thread.
class OnlineSpeechTranscriber final : public SpeechTranscribing,
                                      public std::enable_shared_from_this<OnlineSpeechTranscriber> {
public:
    static constexpr std::chrono::seconds kMaximumRecordingDuration{3600};

    struct Dependencies {
        // Takes run here; it must outlive every take.
        Executor* executor = nullptr;
        // Defaults to SpeechAuthorizationCoordinator::requestMicrophoneAccess.
        std::function<Task<bool>()> requestMicrophone;
        // Makes the capture of one take; defaults to an OnlineMicrophoneCapture that also feeds
        // the given shared recording writer.
        std::function<std::shared_ptr<OnlineAudioCapturing>()> makeCapture;
        // A take is stopped when it has run this long, on the executor's clock.
        std::chrono::nanoseconds maximumRecordingDuration = kMaximumRecordingDuration;
    };

    // `transcriber` uploads the recorded takes; `secondaryAudioTap` (may be null) hears every
    // take too, so the microphone recorder can keep it for the library.
    static std::shared_ptr<OnlineSpeechTranscriber>
    make(std::shared_ptr<AudioTranscribing> transcriber,
         std::shared_ptr<LiveAudioTap> secondaryAudioTap, Dependencies dependencies);

    using SpeechTranscribing::transcribe;
    TranscriptionEngine engine() const override { return TranscriptionEngine::onlineAPI; }
    // Starts a take at once. `vocabulary` is sent with the upload.
    Stream<TranscriptEvent> transcribe(std::string localeIdentifier,
                                       std::vector<std::string> vocabulary) override;
    // Arms the stop handling of the next take; ignored while a take runs.
    void beginRun() override;
    // Stops the armed or running take's recording (at once, or as soon as it has started).
    void requestStop() override;

    // Whether a take is running.
    bool isBusy() const;

private:
    struct Take;

    OnlineSpeechTranscriber(std::shared_ptr<AudioTranscribing> transcriber,
                            Dependencies dependencies);
    static Task<TranscriptEvent> record(std::weak_ptr<OnlineSpeechTranscriber> weak,
                                        std::shared_ptr<Take> take);
    static Task<void> limitRecording(std::weak_ptr<OnlineAudioCapturing> capture,
                                     std::chrono::nanoseconds limit);
    // Logs why a take failed (a cancellation is no failure); awaited before the take ends.
    static Task<void> logFailure(std::exception_ptr failure);

    std::shared_ptr<AudioTranscribing> transcriber_;
    Dependencies dependencies_;
    LiveTakeSlot slot_;
};

} // namespace orlune
