#include "OrluneSpeech/Moonshine/MoonshineSpeechTranscriber.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Audio/PCMBufferConverter.hpp"
#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"
#include "OrluneSpeech/Files/SpeechModelAudioFile.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"
#include "OrluneSpeech/Permissions/SpeechAuthorizationCoordinator.hpp"

#include <stdexcept>

namespace orlune {

struct MoonshineSpeechTranscriber::Take {
    std::string localeIdentifier;
    DeferredStopSignal::Run run;
    Continuation<TranscriptEvent> continuation;
    std::shared_ptr<StreamingAudioCapture> capture;
    bool ended = false;
};

std::shared_ptr<MoonshineSpeechTranscriber> MoonshineSpeechTranscriber::make(Parts parts) {
    return std::shared_ptr<MoonshineSpeechTranscriber>(
        new MoonshineSpeechTranscriber(std::move(parts)));
}

MoonshineSpeechTranscriber::MoonshineSpeechTranscriber(Parts parts)
    : parts_(std::move(parts)) {
    if (!parts_.models || parts_.executor == nullptr) {
        throw std::invalid_argument("MoonshineSpeechTranscriber needs a manager and an executor");
    }
    if (!parts_.requestMicrophone) {
        parts_.requestMicrophone = &SpeechAuthorizationCoordinator::requestMicrophoneAccess;
    }
    if (!parts_.makeCapture) {
        parts_.makeCapture = [](std::shared_ptr<LiveAudioTap> tap) {
            return std::make_unique<StreamingAudioCapture>(std::move(tap), nullptr);
        };
    }
}

bool MoonshineSpeechTranscriber::isActive() const {
    return slot_.isActive();
}

void MoonshineSpeechTranscriber::beginRun() {
    slot_.beginRun();
}

void MoonshineSpeechTranscriber::requestStop() {
    slot_.requestStop();
}

Stream<TranscriptEvent> MoonshineSpeechTranscriber::transcribe(std::string localeIdentifier,
                                                               std::vector<std::string>) {
    return slot_.start(*parts_.executor, kBusyReason, LiveTakeSlot::Cancelling::onConsumerCancel,
                       [&](LiveTakeSlot::Run run, Continuation<TranscriptEvent> continuation) {
                           auto take = std::make_shared<Take>(Take{std::move(localeIdentifier), run,
                                                                   continuation, nullptr, false});
                           return runTake(weak_from_this(), take);
                       });
}

Task<void> MoonshineSpeechTranscriber::runTake(std::weak_ptr<MoonshineSpeechTranscriber> weak,
                                               std::shared_ptr<Take> take) {
    std::shared_ptr<MoonshineModelManager> models;
    if (const auto self = weak.lock()) {
        models = self->parts_.models;
    }
    std::exception_ptr failure;
    std::optional<Uuid> lease;
    try {
        if (!models) {
            throw Cancelled();
        }
        if (!supports(SpeechEngineKind::moonshine, take->localeIdentifier)) {
            throw OrluneError::transcriberUnavailable(kEnglishOnly);
        }
        lease = co_await models->beginLease();
        co_await capture(weak, take, *lease);
    } catch (...) {
        failure = std::current_exception();
    }
    if (lease) {
        co_await models->endLease(*lease);
    }
    if (const auto self = weak.lock()) {
        self->slot_.endTake(take->run);
    }
    take->continuation.finish(failure);
}

Task<void> MoonshineSpeechTranscriber::capture(std::weak_ptr<MoonshineSpeechTranscriber> weak,
                                               std::shared_ptr<Take> take, Uuid lease) {
    std::shared_ptr<MoonshineModelManager> models;
    std::function<Task<bool>()> requestMicrophone;
    MakeCapture makeCapture;
    std::shared_ptr<LiveAudioTap> audioTap;
    if (const auto self = weak.lock()) {
        models = self->parts_.models;
        requestMicrophone = self->parts_.requestMicrophone;
        makeCapture = self->parts_.makeCapture;
        audioTap = self->parts_.audioTap;
    } else {
        throw Cancelled();
    }
    const bool granted = co_await requestMicrophone();
    if (!granted) {
        throw OrluneError::microphonePermissionDenied();
    }
    checkCancellation();
    co_await models->startStream(lease);

    const AudioFormat target = SpeechModelAudioFile::format();
    std::optional<PCMBufferConverter> converter;
    take->capture = makeCapture(audioTap);
    const std::weak_ptr<StreamingAudioCapture> weakCapture = take->capture;
    const auto stopCapture = [weakCapture] {
        if (const auto c = weakCapture.lock()) {
            c->stop();
        }
    };
    std::exception_ptr failure;
    {
        // Cancelling the take ends the buffer stream at once.
        std::stop_callback onCancel(currentStopToken(), stopCapture);
        try {
            Stream<PCMBuffer> buffers = take->capture->start();
            if (const auto self = weak.lock()) {
                self->slot_.installStop(take->run, stopCapture);
            }
            while (auto buffer = co_await buffers.next()) {
                if (!converter || converter->inputFormat() != buffer->format()) {
                    converter = PCMBufferConverter::make(buffer->format(), target);
                }
                std::vector<float> samples;
                if (!converter) {
                    throw SpeechModelAudioFile::Error(
                        SpeechModelAudioFile::Failure::conversionFailed);
                }
                if (std::optional<PCMBuffer> converted = converter->convert(*buffer)) {
                    const auto channel = converted->floatChannel(0).first(converted->frameLength());
                    samples.assign(channel.begin(), channel.end());
                } else if (converter->lastConversionFailed()) {
                    throw SpeechModelAudioFile::Error(
                        SpeechModelAudioFile::Failure::conversionFailed);
                }
                std::string text = co_await models->appendAudio(std::move(samples), lease);
                checkCancellation();
                take->continuation.yield(TranscriptEvent::volatile_(std::move(text)));
            }
            checkCancellation();
            StreamingAudioCapture& capture = *take->capture;
            if (!capture.signal().logSummary()) {
                throw OrluneError::audioInputProducedNothing();
            }
            std::string text = co_await models->finishStream(lease);
            text = capture.voiceMeter().gatedTranscript(std::move(text));
            checkCancellation();
            if (capture.interruptionMonitor().interrupted()) {
                if (text.empty()) {
                    throw OrluneError::recordingInterrupted();
                }
                take->continuation.yield(TranscriptEvent::interrupted(std::move(text)));
            } else {
                if (text.empty()) {
                    throw OrluneError::noSpeechDetected();
                }
                take->continuation.yield(TranscriptEvent::finalized(std::move(text)));
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    take->capture->stop();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace orlune
