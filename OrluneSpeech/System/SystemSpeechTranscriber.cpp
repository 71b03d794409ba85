#include "OrluneSpeech/System/SystemSpeechTranscriber.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneSpeech/Audio/PCMBufferConverter.hpp"
#include "OrluneSpeech/Capture/AudioEngineCapture.hpp"
#include "OrluneSpeech/Permissions/SpeechAuthorizationCoordinator.hpp"
#include "OrluneSpeech/System/SpeechLocaleResolver.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"
#include "OrluneSpeech/System/TranscriptText.hpp"

#include <stdexcept>

namespace orlune {

namespace {

constexpr AudioFormat kAnalyzerFormat{SpeechAnalyzer::kSampleRate, 1, SampleFormat::int16};

void logFailure(const std::exception_ptr& error) {
    // A take the user cancelled did not fail.
    if (isCancellation(error)) {
        return;
    }
    OrluneLog::speech().error("system transcription failed: " +
                              errorDescription(error, kUnknownErrorReason));
}

} // namespace

struct SystemSpeechTranscriber::Take {
    std::shared_ptr<const SystemSpeechRuntime> runtime;
    std::function<Task<bool>()> requestAccess;
    std::function<std::unique_ptr<AudioEngineCapture>(std::shared_ptr<LiveAudioTap>)> makeCapture;
    std::shared_ptr<LiveAudioTap> audioTap;
    std::string localeIdentifier;
    std::vector<std::string> vocabulary;
    DeferredStopSignal::Run run;
    Continuation<TranscriptEvent> continuation;
    std::shared_ptr<AudioEngineCapture> capture;
    std::optional<Stream<AnalyzerInput>> input;
    std::unique_ptr<SpeechAnalyzer> analyzer;
};

std::shared_ptr<SystemSpeechTranscriber>
SystemSpeechTranscriber::make(std::shared_ptr<LiveAudioTap> audioTap, Dependencies dependencies) {
    return std::shared_ptr<SystemSpeechTranscriber>(
        new SystemSpeechTranscriber(std::move(audioTap), std::move(dependencies)));
}

SystemSpeechTranscriber::SystemSpeechTranscriber(std::shared_ptr<LiveAudioTap> audioTap,
                                                 Dependencies dependencies)
    : audioTap_(std::move(audioTap))
    , dependencies_(std::move(dependencies)) {
    if (!dependencies_.runtime || dependencies_.executor == nullptr) {
        throw std::invalid_argument("SystemSpeechTranscriber needs a runtime and an executor");
    }
    if (!dependencies_.requestAccess) {
        dependencies_.requestAccess =
            &SpeechAuthorizationCoordinator::requestMicrophoneAndSpeechAccess;
    }
    if (!dependencies_.makeCapture) {
        dependencies_.makeCapture = [](std::shared_ptr<LiveAudioTap> tap) {
            return std::make_unique<AudioEngineCapture>(std::move(tap));
        };
    }
}

bool SystemSpeechTranscriber::isBusy() const {
    return slot_.isActive();
}

void SystemSpeechTranscriber::beginRun() {
    slot_.beginRun();
}

void SystemSpeechTranscriber::requestStop() {
    slot_.requestStop();
}

Stream<TranscriptEvent> SystemSpeechTranscriber::transcribe(std::string localeIdentifier,
                                                            std::vector<std::string> vocabulary) {
    return slot_.start(*dependencies_.executor, kBusyReason, LiveTakeSlot::Cancelling::onAnyEnd,
                       [&](LiveTakeSlot::Run run, Continuation<TranscriptEvent> continuation) {
                           auto take = std::make_shared<Take>(
                               Take{dependencies_.runtime, dependencies_.requestAccess,
                                    dependencies_.makeCapture, audioTap_,
                                    std::move(localeIdentifier), std::move(vocabulary), run,
                                    continuation, nullptr, std::nullopt, nullptr});
                           return runTake(weak_from_this(), take);
                       });
}

Task<void> SystemSpeechTranscriber::runTake(std::weak_ptr<SystemSpeechTranscriber> weak,
                                            std::shared_ptr<Take> take) {
    std::exception_ptr failure;
    try {
        const SystemSpeechRuntime& runtime = *take->runtime;
        if (const auto reason = runtime.unavailableReason()) {
            throw OrluneError::transcriberUnavailable(
                "The system speech engine is unavailable on this device: " + *reason);
        }
        const bool accessGranted = co_await take->requestAccess();
        if (!accessGranted) {
            throw OrluneError::microphonePermissionDenied();
        }
        const std::string locale = SpeechLocaleResolver::resolve(runtime, take->localeIdentifier);
        co_await SpeechLocaleResolver::ensureAssets(runtime, locale);
        // An abandoned take opens nothing and builds nothing.
        checkCancellation();

        // The microphone opens first: what is said while the recogniser gets ready waits in
        // the capture's stream, so the start of the take is never clipped.
        take->capture = take->makeCapture(take->audioTap);
        try {
            take->input.emplace(take->capture->start(kAnalyzerFormat));
        } catch (...) {
            take->capture->stop();
            throw;
        }
        if (auto self = weak.lock()) {
            std::weak_ptr<AudioEngineCapture> capture = take->capture;
            self->slot_.installStop(take->run, [capture] {
                if (auto c = capture.lock()) {
                    c->stop();
                }
            });
        }
        checkCancellation();
        take->analyzer = runtime.makeAnalyzer(locale, true);
        checkCancellation();
        std::string text = co_await analyze(take);
        AudioEngineCapture& capture = *take->capture;
        text = capture.voiceMeter().gatedTranscript(std::move(text));
        try {
            capture.stop();
            const Logger& log = OrluneLog::speech();
            if (capture.interruptionMonitor().interrupted()) {
                if (text::isBlank(text)) {
                    log.error("capture interrupted with no text; reporting the interruption");
                    throw OrluneError::recordingInterrupted();
                }
                log.notice("capture interrupted; keeping " +
                           std::to_string(text::graphemeCount(text)) + " chars");
                take->continuation.yield(TranscriptEvent::interrupted(text));
            } else {
                if (!capture.signal().logSummary()) {
                    throw OrluneError::audioInputProducedNothing();
                }
                log.notice("final transcript: " + std::to_string(text::graphemeCount(text)) +
                           " chars");
                take->continuation.yield(TranscriptEvent::finalized(text));
            }
        } catch (...) {
            logFailure(std::current_exception());
            throw;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (take->capture) {
        take->capture->stop();
    }
    // The slot is free before the consumer hears the end: the next take it begins at once (a
    // quick tap of a held shortcut) must own the stop signal, or its stop is lost and its
    // microphone stays open.
    if (auto self = weak.lock()) {
        self->slot_.endTake(take->run);
    }
    take->continuation.finish(failure);
}

Task<std::string> SystemSpeechTranscriber::analyze(std::shared_ptr<Take> take) {
    // Cancelling the take (the consumer stopped listening) stops the microphone at once.
    std::weak_ptr<AudioEngineCapture> weakCapture = take->capture;
    std::stop_callback onCancel(currentStopToken(), [weakCapture] {
        if (auto capture = weakCapture.lock()) {
            capture->stop();
        }
    });
    std::string committed;
    const auto deliver = [&take, &committed](const std::vector<SpeechAnalyzerResult>& results) {
        for (const SpeechAnalyzerResult& result : results) {
            if (result.isFinal) {
                committed = TranscriptText::joined(committed, result.text);
                take->continuation.yield(TranscriptEvent::finalized(committed));
            } else {
                take->continuation.yield(
                    TranscriptEvent::volatile_(TranscriptText::joined(committed, result.text)));
            }
        }
    };
    try {
        std::optional<PCMBufferConverter> converter;
        bool analyzedAny = false;
        while (auto input = co_await take->input->next()) {
            const PCMBuffer* buffer = &input->buffer;
            std::optional<PCMBuffer> converted;
            if (buffer->format() != kAnalyzerFormat) {
                // The capture could not convert; do it here rather than lose the audio.
                if (!converter || converter->inputFormat() != buffer->format()) {
                    converter = PCMBufferConverter::make(buffer->format(), kAnalyzerFormat);
                }
                converted = converter ? converter->convert(*buffer) : std::nullopt;
                if (!converted) {
                    continue;
                }
                buffer = &*converted;
            }
            const auto samples = buffer->int16Channel(0).first(buffer->frameLength());
            if (samples.empty()) {
                continue;
            }
            analyzedAny = true;
            deliver(take->analyzer->analyze(samples));
        }
        // With nothing analyzed there is nothing to finalize.
        if (analyzedAny) {
            deliver(take->analyzer->finish());
        }
    } catch (...) {
        logFailure(std::current_exception());
        take->capture->stop();
        throw;
    }
    co_return committed;
}

} // namespace orlune
