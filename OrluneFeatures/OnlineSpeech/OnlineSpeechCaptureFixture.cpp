#include "OrluneFeatures/OnlineSpeech/OnlineSpeechCaptureFixture.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"

namespace orlune {

namespace {

Stream<std::monostate>::Pair makeStops() {
    return Stream<std::monostate>::make(StreamBuffering::bufferingNewest(1));
}

} // namespace

OnlineSpeechCaptureFixture::OnlineSpeechCaptureFixture(Executor& executor, Mode mode,
                                                       std::string text, Duration uploadDelay)
    : OnlineSpeechCaptureFixture(executor, mode, std::move(text), uploadDelay, makeStops()) {}

OnlineSpeechCaptureFixture::OnlineSpeechCaptureFixture(Executor& executor, Mode mode,
                                                       std::string text, Duration uploadDelay,
                                                       Stream<std::monostate>::Pair stops)
    : executor_(&executor)
    , mode_(mode)
    , text_(std::move(text))
    , uploadDelay_(uploadDelay)
    , stops_(std::move(stops.stream))
    , stopContinuation_(std::move(stops.continuation)) {}

Stream<TranscriptEvent> OnlineSpeechCaptureFixture::transcribe(std::string,
                                                               std::vector<std::string>) {
    auto [stream, continuation] = Stream<TranscriptEvent>::make(StreamBuffering::unbounded());
    const Handle<void> take = spawn(*executor_, play(shared_from_this(), continuation));
    continuation.onTermination([take](StreamTermination) { take.cancel(); });
    return std::move(stream);
}

void OnlineSpeechCaptureFixture::requestStop() {
    stopContinuation_.yield(std::monostate{});
    stopContinuation_.finish();
}

Task<void> OnlineSpeechCaptureFixture::play(std::shared_ptr<OnlineSpeechCaptureFixture> self,
                                            Continuation<TranscriptEvent> events) {
    if (self->mode_ == Mode::recording) {
        co_await self->stops_.next();
    }
    if (isCancelled()) {
        events.finish(std::make_exception_ptr(Cancelled()));
        co_return;
    }
    events.yield(TranscriptEvent::transcribing());
    std::exception_ptr interrupted;
    try {
        if (self->uploadDelay_ != Duration{}) {
            co_await sleepFor(self->uploadDelay_);
        }
        if (self->mode_ == Mode::upload) {
            co_await sleepFor(kUploadStage);
        }
    } catch (...) {
        interrupted = std::current_exception();
    }
    if (interrupted) {
        events.finish(interrupted);
        co_return;
    }
    if (self->mode_ == Mode::error) {
        events.finish(std::make_exception_ptr(
            OnlineTranscriptionError(OnlineTranscriptionError::Kind::network)));
        co_return;
    }
    if (isCancelled()) {
        events.finish(std::make_exception_ptr(Cancelled()));
        co_return;
    }
    events.yield(TranscriptEvent::finalized(self->text_));
    events.finish();
}

} // namespace orlune
