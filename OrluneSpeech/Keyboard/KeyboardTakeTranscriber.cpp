#include "OrluneSpeech/Keyboard/KeyboardTakeTranscriber.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Trimming.hpp"

#include <optional>
#include <stdexcept>
#include <system_error>

namespace orlune {

namespace {

void deleteTakeFile(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::remove(file, error);
    if (error) {
        OrluneLog::audio().error("Could not remove temporary keyboard audio: " + error.message());
    }
}

} // namespace

struct KeyboardTakeTranscriber::Take {
    std::shared_ptr<AudioTranscribing> transcriber;
    Callbacks callbacks;
    std::string language;
    std::vector<std::string> phrases;
    DeferredStopSignal::Run run;
    Continuation<TranscriptEvent> continuation;
};

std::shared_ptr<KeyboardTakeTranscriber>
KeyboardTakeTranscriber::make(std::shared_ptr<AudioTranscribing> transcriber, Callbacks callbacks,
                              Executor& executor) {
    if (!transcriber || !callbacks.beginTake || !callbacks.finishTake || !callbacks.cancelTake ||
        !callbacks.wasInterrupted) {
        throw std::invalid_argument(
            "KeyboardTakeTranscriber needs a transcriber and all four take callbacks");
    }
    return std::shared_ptr<KeyboardTakeTranscriber>(
        new KeyboardTakeTranscriber(std::move(transcriber), std::move(callbacks), executor));
}

KeyboardTakeTranscriber::KeyboardTakeTranscriber(std::shared_ptr<AudioTranscribing> transcriber,
                                                 Callbacks callbacks, Executor& executor)
    : engine_(transcriber->engine())
    , transcriber_(std::move(transcriber))
    , callbacks_(std::move(callbacks))
    , executor_(executor) {}

bool KeyboardTakeTranscriber::isBusy() const {
    std::lock_guard guard(lock_);
    return active_;
}

void KeyboardTakeTranscriber::beginRun() {
    std::lock_guard guard(lock_);
    if (!active_) {
        stopSignal_.beginRun();
    }
}

void KeyboardTakeTranscriber::requestStop() {
    // Only the stop signal's lock: a user's stop never waits for a running take.
    stopSignal_.requestStop();
}

void KeyboardTakeTranscriber::endRun(DeferredStopSignal::Run run) {
    stopSignal_.endRun(run);
    std::lock_guard guard(lock_);
    active_ = false;
}

Stream<TranscriptEvent> KeyboardTakeTranscriber::transcribe(std::string localeIdentifier,
                                                            std::vector<std::string> vocabulary) {
    auto [stream, continuation] = Stream<TranscriptEvent>::make(StreamBuffering::unbounded());
    {
        std::lock_guard guard(lock_);
        if (active_) {
            continuation.finish(
                std::make_exception_ptr(OrluneError::transcriberUnavailable(kBusyReason)));
            return std::move(stream);
        }
        active_ = true;
    }
    const DeferredStopSignal::Run run = stopSignal_.startRun();
    auto take = std::make_shared<Take>(Take{transcriber_, callbacks_, std::move(localeIdentifier),
                                            std::move(vocabulary), run, continuation});
    const Handle<void> handle = spawn(executor_, runTake(weak_from_this(), take));
    continuation.onTermination([handle](StreamTermination) { handle.cancel(); });
    return std::move(stream);
}

Task<void> KeyboardTakeTranscriber::runTake(std::weak_ptr<KeyboardTakeTranscriber> weak,
                                            std::shared_ptr<Take> take) {
    std::optional<TranscriptEvent> event;
    std::exception_ptr failure;
    try {
        TranscriptEvent ending = co_await record(weak, take);
        event = std::move(ending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Task<void> cancel = take->callbacks.cancelTake();
        co_await std::move(cancel);
    }
    // The take is over before its ending is delivered, so the next one can start right away.
    if (auto self = weak.lock()) {
        self->endRun(take->run);
    }
    if (event) {
        take->continuation.yield(std::move(*event));
    }
    take->continuation.finish(failure);
}

Task<TranscriptEvent> KeyboardTakeTranscriber::record(std::weak_ptr<KeyboardTakeTranscriber> weak,
                                                      std::shared_ptr<Take> take) {
    checkCancellation();
    Task<void> begin = take->callbacks.beginTake();
    co_await std::move(begin);

    // Ends when the user stops; the wait also ends when this task is cancelled.
    auto [stopped, stop] = Stream<bool>::make(StreamBuffering::unbounded());
    if (auto self = weak.lock()) {
        auto pending = self->stopSignal_.install(take->run, [stop = stop] { stop.finish(); });
        if (pending) {
            (*pending)();
        }
    } else {
        stop.finish();
    }
    while (auto ignored = co_await stopped.next()) {
    }
    checkCancellation();

    Task<std::filesystem::path> finish = take->callbacks.finishTake();
    const std::filesystem::path file = co_await std::move(finish);
    take->continuation.yield(TranscriptEvent::transcribing());

    std::string text;
    try {
        Task<std::string> transcription =
            take->transcriber->transcribe(file, take->language, take->phrases);
        text = co_await std::move(transcription);
    } catch (...) {
        deleteTakeFile(file);
        throw;
    }
    if (isCancelled()) {
        deleteTakeFile(file);
        throw Cancelled();
    }
    Task<bool> asked = take->callbacks.wasInterrupted();
    const bool interrupted = co_await std::move(asked);
    std::optional<TranscriptEvent> ending;
    if (interrupted) {
        if (text::isBlank(text)) {
            deleteTakeFile(file);
            throw OrluneError::recordingInterrupted();
        }
        ending = TranscriptEvent::interrupted(std::move(text));
    } else {
        ending = TranscriptEvent::finalized(std::move(text));
    }
    deleteTakeFile(file);
    co_return std::move(*ending);
}

} // namespace orlune
