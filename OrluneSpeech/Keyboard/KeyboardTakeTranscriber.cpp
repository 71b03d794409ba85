#include "OrluneSpeech/Keyboard/KeyboardTakeTranscriber.hpp"

#include "Core/Async/Cancellation.hpp"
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
    return slot_.isActive();
}

void KeyboardTakeTranscriber::beginRun() {
    slot_.beginRun();
}

void KeyboardTakeTranscriber::requestStop() {
    slot_.requestStop();
}

Stream<TranscriptEvent> KeyboardTakeTranscriber::transcribe(std::string localeIdentifier,
                                                            std::vector<std::string> vocabulary) {
    const std::weak_ptr<KeyboardTakeTranscriber> weak = weak_from_this();
    return slot_.start(executor_, kBusyReason, LiveTakeSlot::Cancelling::onAnyEnd,
                       [&](LiveTakeSlot::Run run, Continuation<TranscriptEvent> continuation) {
                           auto take = std::make_shared<Take>(
                               Take{transcriber_, callbacks_, std::move(localeIdentifier),
                                    std::move(vocabulary), run, continuation});
                           return LiveTakeSlot::deliverEnding(
                               record(weak, take),
                               [take](std::exception_ptr) { return take->callbacks.cancelTake(); },
                               [weak, run] {
                                   if (auto self = weak.lock()) {
                                       self->slot_.endTake(run);
                                   }
                               },
                               continuation);
                       });
}

Task<TranscriptEvent> KeyboardTakeTranscriber::record(std::weak_ptr<KeyboardTakeTranscriber> weak,
                                                      std::shared_ptr<Take> take) {
    checkCancellation();
    Task<void> begin = take->callbacks.beginTake();
    co_await std::move(begin);

    // Ends when the user stops; the wait also ends when this task is cancelled.
    auto [stopped, stop] = Stream<bool>::make(StreamBuffering::unbounded());
    if (auto self = weak.lock()) {
        self->slot_.installStop(take->run, [stop = stop] { stop.finish(); });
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
