#include "OrluneSpeech/Capture/LiveTakeSlot.hpp"

#include "Core/Async/Handle.hpp"
#include "Core/Errors/OrluneError.hpp"

#include <optional>

namespace orlune {

Stream<TranscriptEvent> LiveTakeSlot::start(Executor& executor, const char* busyReason,
                                            Cancelling cancelling, const MakeTake& makeTake) {
    auto [stream, continuation] = Stream<TranscriptEvent>::make(StreamBuffering::unbounded());
    Run run;
    {
        std::lock_guard lock(lock_);
        if (active_) {
            // Starting a run here would drop the running take's stop and leave its microphone
            // on; nothing was recorded or sent for this call.
            continuation.finish(
                std::make_exception_ptr(OrluneError::transcriberUnavailable(busyReason)));
            return std::move(stream);
        }
        active_ = true;
        run = stopSignal_.startRun();
    }
    const Handle<void> handle = spawn(executor, makeTake(run, continuation));
    if (cancelling == Cancelling::onAnyEnd) {
        continuation.onTermination([handle](StreamTermination) { handle.cancel(); });
    } else {
        continuation.onTermination([handle](StreamTermination termination) {
            if (termination == StreamTermination::cancelled) {
                handle.cancel();
            }
        });
    }
    return std::move(stream);
}

void LiveTakeSlot::beginRun() {
    std::lock_guard lock(lock_);
    if (!active_) {
        stopSignal_.beginRun();
    }
}

void LiveTakeSlot::requestStop() {
    // Only the signal's lock: a user's stop never waits for a take starting or ending.
    stopSignal_.requestStop();
}

void LiveTakeSlot::installStop(Run run, DeferredStopSignal::Handler stop) {
    if (auto pending = stopSignal_.install(run, std::move(stop))) {
        (*pending)();
    }
}

void LiveTakeSlot::endTake(Run run) {
    std::lock_guard lock(lock_);
    stopSignal_.endRun(run);
    active_ = false;
}

bool LiveTakeSlot::isActive() const {
    std::lock_guard lock(lock_);
    return active_;
}

Task<void> LiveTakeSlot::deliverEnding(Task<TranscriptEvent> record,
                                       std::function<Task<void>(std::exception_ptr)> onFailure,
                                       std::function<void()> endTake,
                                       Continuation<TranscriptEvent> continuation) {
    std::optional<TranscriptEvent> event;
    std::exception_ptr failure;
    try {
        TranscriptEvent ending = co_await std::move(record);
        event = std::move(ending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Task<void> handled = onFailure(failure);
        co_await std::move(handled);
    }
    endTake();
    if (event) {
        continuation.yield(std::move(*event));
    }
    continuation.finish(failure);
}

} // namespace orlune
