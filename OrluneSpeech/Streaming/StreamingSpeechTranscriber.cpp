#include "OrluneSpeech/Streaming/StreamingSpeechTranscriber.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"
#include "OrluneSpeech/Permissions/SpeechAuthorizationCoordinator.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizer.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManager.hpp"

#include <charconv>
#include <chrono>
#include <stdexcept>

namespace orlune {

namespace {

std::string fixed1(double value) {
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
    return std::string(buffer, end);
}

} // namespace

struct StreamingSpeechTranscriber::Take {
    std::string localeIdentifier;
    std::vector<std::string> vocabulary;
    DeferredStopSignal::Run run;
    Continuation<TranscriptEvent> continuation;
};

std::shared_ptr<StreamingSpeechTranscriber> StreamingSpeechTranscriber::make(Parts parts) {
    return std::shared_ptr<StreamingSpeechTranscriber>(
        new StreamingSpeechTranscriber(std::move(parts)));
}

StreamingSpeechTranscriber::StreamingSpeechTranscriber(Parts parts)
    : parts_(std::move(parts))
    , served_(transcriptionEngine(parts_.model)) {
    if (!parts_.models || parts_.executor == nullptr) {
        throw std::invalid_argument("StreamingSpeechTranscriber needs a manager and an executor");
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

TranscriptionEngine StreamingSpeechTranscriber::engine() const {
    return served_.load();
}

bool StreamingSpeechTranscriber::isBusy() const {
    return slot_.isActive();
}

void StreamingSpeechTranscriber::beginRun() {
    slot_.beginRun();
}

void StreamingSpeechTranscriber::requestStop() {
    OrluneLog::speech().notice("stop requested for " + std::string(rawValue(parts_.model)));
    slot_.requestStop();
}

Stream<TranscriptEvent>
StreamingSpeechTranscriber::transcribe(std::string localeIdentifier,
                                       std::vector<std::string> vocabulary) {
    // Only a consumer that stops listening cancels the take: the live take finishes the stream
    // itself before it gives the model back.
    return slot_.start(*parts_.executor, kBusyReason, LiveTakeSlot::Cancelling::onConsumerCancel,
                       [&](LiveTakeSlot::Run run, Continuation<TranscriptEvent> continuation) {
                           auto take = std::make_shared<Take>(Take{std::move(localeIdentifier),
                                                                   std::move(vocabulary), run,
                                                                   continuation});
                           return runTake(weak_from_this(), take);
                       });
}

Task<void> StreamingSpeechTranscriber::prepareInBackground(
    std::shared_ptr<StreamingSpeechModelManager> models) {
    try {
        // Loads what is on disk; a download waits for the user's consent in the settings.
        const StreamingSpeechModelManager::PrepareOptions options;
        co_await models->prepare(options);
    } catch (...) {
        // The next take asks again; the settings show the model's own state.
    }
}

Task<void> StreamingSpeechTranscriber::runTake(std::weak_ptr<StreamingSpeechTranscriber> weak,
                                               std::shared_ptr<Take> take) {
    std::shared_ptr<StreamingSpeechModelManager> models;
    StreamingSpeechModel model = StreamingSpeechModel::nemotron;
    bool live = false;
    bool prepareWhenMissing = false;
    if (const auto self = weak.lock()) {
        models = self->parts_.models;
        model = self->parts_.model;
        live = self->parts_.supported && streamingModelSupportsLocale(take->localeIdentifier);
        prepareWhenMissing = self->parts_.prepareWhenMissing;
    }
    if (!models) {
        co_return;
    }
    std::optional<std::string> fallbackReason;
    if (!live) {
        fallbackReason =
            std::string(displayName(model)) + " needs English and a device that can run it.";
    } else if (!models->currentRecognizer()) {
        OrluneLog::speech().notice(std::string(rawValue(model)) + " not loaded; using fallback");
        if (prepareWhenMissing) {
            if (const auto self = weak.lock()) {
                spawn(*self->parts_.executor, prepareInBackground(models));
            }
        }
        fallbackReason = std::string(displayName(model)) + " is not ready yet.";
    }
    if (const auto self = weak.lock()) {
        const bool handedOver = fallbackReason && self->parts_.fallback;
        self->served_.store(handedOver ? self->parts_.fallback->engine()
                                       : transcriptionEngine(self->parts_.model));
    }
    std::exception_ptr failure;
    if (fallbackReason) {
        failure = co_await fallbackTake(weak, take, *fallbackReason);
    } else {
        try {
            // The body only hands over to a coroutine: a coroutine lambda would lose its
            // captures.
            StreamingSpeechModelManager::Body body =
                [weak, take](std::shared_ptr<StreamingRecognizer> recognizer) {
                    return liveTake(weak, take, std::move(recognizer));
                };
            co_await models->withDecoder(std::move(body));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (!isCancellation(failure)) {
                OrluneLog::speech().error("transcription failed: " + errorDescription(failure));
            }
        }
    }
    // The slot is free before the consumer hears the end: the next take it begins at once (a
    // quick tap of a held shortcut) must own the stop signal, or its stop is lost and its
    // microphone stays open.
    if (const auto self = weak.lock()) {
        self->slot_.endTake(take->run);
    }
    take->continuation.finish(failure);
}

Task<std::exception_ptr>
StreamingSpeechTranscriber::fallbackTake(std::weak_ptr<StreamingSpeechTranscriber> weak,
                                         std::shared_ptr<Take> take, std::string reason) {
    std::shared_ptr<SpeechTranscribing> fallback;
    if (const auto self = weak.lock()) {
        fallback = self->parts_.fallback;
    }
    if (!fallback) {
        co_return std::make_exception_ptr(OrluneError::transcriberUnavailable(reason));
    }
    fallback->beginRun();
    if (const auto self = weak.lock()) {
        std::weak_ptr<SpeechTranscribing> weakFallback = fallback;
        self->slot_.installStop(take->run, [weakFallback] {
            if (const auto f = weakFallback.lock()) {
                f->requestStop();
            }
        });
    }
    Stream<TranscriptEvent> events = fallback->transcribe(take->localeIdentifier, take->vocabulary);
    std::exception_ptr failure;
    try {
        while (auto event = co_await events.next()) {
            take->continuation.yield(*event);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failure;
}

Task<std::string>
StreamingSpeechTranscriber::liveTake(std::weak_ptr<StreamingSpeechTranscriber> weak,
                                     std::shared_ptr<Take> take,
                                     std::shared_ptr<StreamingRecognizer> recognizer) {
    std::function<Task<bool>()> requestMicrophone;
    MakeCapture makeCapture;
    std::shared_ptr<LiveAudioTap> audioTap;
    std::string model;
    if (const auto self = weak.lock()) {
        requestMicrophone = self->parts_.requestMicrophone;
        makeCapture = self->parts_.makeCapture;
        audioTap = self->parts_.audioTap;
        model = std::string(rawValue(self->parts_.model));
    } else {
        throw Cancelled();
    }
    const bool granted = co_await requestMicrophone();
    if (!granted) {
        OrluneLog::permissions().error("microphone denied; aborting transcription");
        throw OrluneError::microphonePermissionDenied();
    }
    checkCancellation();

    const Continuation<TranscriptEvent> continuation = take->continuation;
    recognizer->setPartialTextHandler([continuation](std::string text) {
        continuation.yield(TranscriptEvent::volatile_(std::move(text)));
    });

    const std::shared_ptr<StreamingAudioCapture> capture = makeCapture(audioTap);
    std::optional<Stream<PCMBuffer>> buffers;
    try {
        buffers.emplace(capture->start());
    } catch (...) {
        capture->stop();
        throw;
    }
    const std::weak_ptr<StreamingAudioCapture> weakCapture = capture;
    const auto stopCapture = [weakCapture] {
        if (const auto c = weakCapture.lock()) {
            c->stop();
        }
    };
    if (const auto self = weak.lock()) {
        self->slot_.installStop(take->run, stopCapture);
    }
    const Logger& log = OrluneLog::speech();
    log.notice("capture started, consuming buffers (" + model + ")");

    std::int64_t fed = 0;
    std::int64_t frames = 0;
    const auto started = currentExecutor().now();
    std::string text;
    {
        // The consumer stopped listening: the microphone closes at once.
        std::stop_callback onCancel(currentStopToken(), [stopCapture] {
            OrluneLog::speech().info("transcription task cancelled; stopping capture");
            stopCapture();
        });
        try {
            while (auto buffer = co_await buffers->next()) {
                recognizer->feed(*buffer);
                co_await recognizer->decodePending();
                ++fed;
                frames += buffer->frameLength();
                if (fed % 25 == 0) {
                    OrluneLog::audio().debug("fed " + std::to_string(fed) + " bufs / " +
                                             std::to_string(frames) + " frames");
                }
            }
        } catch (...) {
            capture->stop();
            throw;
        }
        const double seconds =
            std::chrono::duration<double>(currentExecutor().now() - started).count();
        log.notice("stream ended: " + std::to_string(fed) + " bufs in " + fixed1(seconds) + "s");

        text = co_await recognizer->finishUtterance();
        text = capture->voiceMeter().gatedTranscript(std::move(text));
        if (capture->interruptionMonitor().interrupted()) {
            if (text::isBlank(text)) {
                log.error("capture interrupted with no text; reporting the interruption");
                throw OrluneError::recordingInterrupted();
            }
            log.notice("capture interrupted; keeping " + std::to_string(text::graphemeCount(text)) +
                       " chars");
            continuation.yield(TranscriptEvent::interrupted(text));
        } else {
            if (!capture->signal().logSummary()) {
                throw OrluneError::audioInputProducedNothing();
            }
            log.notice("final transcript: " + std::to_string(text::graphemeCount(text)) + " chars");
            continuation.yield(TranscriptEvent::finalized(text));
        }
    }
    co_return text;
}

} // namespace orlune
