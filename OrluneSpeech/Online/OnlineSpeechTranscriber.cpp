#include "OrluneSpeech/Online/OnlineSpeechTranscriber.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/KeptRecordingError.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "OrluneSpeech/Online/OnlineMicrophoneCapture.hpp"
#include "OrluneSpeech/Permissions/SpeechAuthorizationCoordinator.hpp"

#include <optional>
#include <stdexcept>

namespace orlune {

struct OnlineSpeechTranscriber::Take {
    std::shared_ptr<AudioTranscribing> transcriber;
    Dependencies dependencies;
    std::string language;
    std::vector<std::string> phrases;
    DeferredStopSignal::Run run;
    Continuation<TranscriptEvent> continuation;
    std::shared_ptr<OnlineAudioCapturing> capture;
};

std::shared_ptr<OnlineSpeechTranscriber>
OnlineSpeechTranscriber::make(std::shared_ptr<AudioTranscribing> transcriber,
                              std::shared_ptr<LiveAudioTap> secondaryAudioTap,
                              Dependencies dependencies) {
    if (!dependencies.makeCapture) {
        dependencies.makeCapture = [secondaryAudioTap]() -> std::shared_ptr<OnlineAudioCapturing> {
            return std::make_shared<OnlineMicrophoneCapture>(secondaryAudioTap);
        };
    }
    return std::shared_ptr<OnlineSpeechTranscriber>(
        new OnlineSpeechTranscriber(std::move(transcriber), std::move(dependencies)));
}

OnlineSpeechTranscriber::OnlineSpeechTranscriber(std::shared_ptr<AudioTranscribing> transcriber,
                                                 Dependencies dependencies)
    : transcriber_(std::move(transcriber))
    , dependencies_(std::move(dependencies)) {
    if (!transcriber_ || dependencies_.executor == nullptr) {
        throw std::invalid_argument("OnlineSpeechTranscriber needs a transcriber and an executor");
    }
    if (!dependencies_.requestMicrophone) {
        dependencies_.requestMicrophone = &SpeechAuthorizationCoordinator::requestMicrophoneAccess;
    }
}

bool OnlineSpeechTranscriber::isBusy() const {
    return slot_.isActive();
}

void OnlineSpeechTranscriber::beginRun() {
    slot_.beginRun();
}

void OnlineSpeechTranscriber::requestStop() {
    slot_.requestStop();
}

Stream<TranscriptEvent> OnlineSpeechTranscriber::transcribe(std::string localeIdentifier,
                                                            std::vector<std::string> vocabulary) {
    const std::weak_ptr<OnlineSpeechTranscriber> weak = weak_from_this();
    return slot_.start(*dependencies_.executor, kBusyReason, LiveTakeSlot::Cancelling::onAnyEnd,
                       [&](LiveTakeSlot::Run run, Continuation<TranscriptEvent> continuation) {
                           auto take = std::make_shared<Take>(
                               Take{transcriber_, dependencies_, std::move(localeIdentifier),
                                    std::move(vocabulary), run, continuation, nullptr});
                           return LiveTakeSlot::deliverEnding(
                               record(weak, take), &logFailure,
                               [weak, run] {
                                   if (auto self = weak.lock()) {
                                       self->slot_.endTake(run);
                                   }
                               },
                               continuation);
                       });
}

Task<void> OnlineSpeechTranscriber::logFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled&) {
    } catch (const std::exception& error) {
        OrluneLog::speech().error(std::string("online transcription failed: ") + error.what());
    } catch (...) {
    }
    co_return;
}

Task<void> OnlineSpeechTranscriber::limitRecording(std::weak_ptr<OnlineAudioCapturing> capture,
                                                   std::chrono::nanoseconds limit) {
    co_await sleepFor(limit);
    OrluneLog::speech().notice("Online recording reached its duration limit; finishing capture");
    if (auto c = capture.lock()) {
        c->stop();
    }
}

Task<TranscriptEvent> OnlineSpeechTranscriber::record(std::weak_ptr<OnlineSpeechTranscriber> weak,
                                                      std::shared_ptr<Take> take) {
    // The key is read and checked before the microphone opens, so a bad key records nothing.
    std::shared_ptr<AudioTranscribing> transcriber = take->transcriber;
    if (const auto online = std::dynamic_pointer_cast<OnlineAudioTranscriber>(transcriber)) {
        OnlineAudioTranscriber resolved = co_await online->resolvingCredential(true);
        transcriber = std::make_shared<OnlineAudioTranscriber>(std::move(resolved));
    }
    const bool allowed = co_await take->dependencies.requestMicrophone();
    if (!allowed) {
        throw OrluneError::microphonePermissionDenied();
    }
    checkCancellation();

    take->capture = take->dependencies.makeCapture();
    OnlineAudioCapturing& capture = *take->capture;
    std::optional<Stream<PCMBuffer>> buffers;
    try {
        buffers.emplace(capture.start());
    } catch (...) {
        capture.discard();
        throw;
    }
    const std::weak_ptr<OnlineAudioCapturing> weakCapture = take->capture;
    const Handle<void> limit =
        spawn(*take->dependencies.executor,
              limitRecording(weakCapture, take->dependencies.maximumRecordingDuration));
    if (auto self = weak.lock()) {
        self->slot_.installStop(take->run, [weakCapture] {
            if (auto c = weakCapture.lock()) {
                c->stop();
            }
        });
    }

    // The audio goes to the capture's writers directly; the buffers only say it still runs.
    bool cancelled = false;
    {
        const std::stop_callback onCancel(currentStopToken(), [weakCapture] {
            if (auto c = weakCapture.lock()) {
                c->stop();
            }
        });
        while (auto buffer = co_await buffers->next()) {
            if (isCancelled()) {
                break;
            }
        }
        cancelled = isCancelled();
    }
    limit.cancel();
    if (cancelled) {
        capture.discard();
        throw Cancelled();
    }

    std::filesystem::path file;
    try {
        file = capture.finish();
    } catch (...) {
        capture.discard();
        throw;
    }
    take->continuation.yield(TranscriptEvent::transcribing());

    std::string text;
    try {
        text = co_await transcriber->transcribe(file, take->language, take->phrases);
    } catch (const OnlineTranscriptionError& error) {
        // Without it, a failed upload would lose the take: with saving audio off this is the
        // only copy of up to an hour of speech.
        const std::filesystem::path kept = capture.keep();
        capture.discard();
        OrluneLog::speech().notice("online upload failed; keeping the recording " +
                                   kept.filename().string() + " for another attempt");
        throw KeptRecordingError(error, kept);
    } catch (...) {
        capture.discard();
        throw;
    }
    if (isCancelled()) {
        capture.discard();
        throw Cancelled();
    }

    text = capture.gatedTranscript(std::move(text));
    std::optional<TranscriptEvent> ending;
    if (capture.wasInterrupted()) {
        if (text.empty()) {
            capture.discard();
            throw OrluneError::recordingInterrupted();
        }
        ending = TranscriptEvent::interrupted(std::move(text));
    } else {
        ending = TranscriptEvent::finalized(std::move(text));
    }
    capture.discard();
    co_return std::move(*ending);
}

} // namespace orlune
