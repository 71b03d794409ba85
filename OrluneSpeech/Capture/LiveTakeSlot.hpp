#pragma once

#include "Core/Async/Continuation.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Stream.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Records/TranscriptEvent.hpp"
#include "OrluneSpeech/Capture/DeferredStopSignal.hpp"

#include <exception>
#include <functional>
#include <mutex>

namespace orlune {

// The one take a live transcriber runs at a time, with its deferred stop: the busy flag, the
// stop signal and the start of a take's event stream. Thread-safe; the signal's lock is only
// ever taken inside this one, never the other way round.
class LiveTakeSlot {
public:
    using Run = DeferredStopSignal::Run;
    using MakeTake = std::function<Task<void>(Run, Continuation<TranscriptEvent>)>;

    // Which ends of the take's stream cancel the take's task.
    enum class Cancelling {
        // Any end, the take's own finish included.
        onAnyEnd,
        // Only a consumer that stopped listening: the take finishes the stream itself before
        // it lets go of what it holds.
        onConsumerCancel,
    };

    LiveTakeSlot() = default;
    LiveTakeSlot(const LiveTakeSlot&) = delete;
    LiveTakeSlot& operator=(const LiveTakeSlot&) = delete;

    // Opens a take and spawns `makeTake(run, continuation)` on `executor`, returning the take's
    // stream at once. While a take runs the stream ends at once with
    // OrluneError::transcriberUnavailable(busyReason) and the running take and its stop are
    // left alone.
    Stream<TranscriptEvent> start(Executor& executor, const char* busyReason, Cancelling cancelling,
                                  const MakeTake& makeTake);
    // Arms the stop of the next take; ignored while a take runs, so that it keeps its stop.
    void beginRun();
    // Stops the armed or running take, at once or as soon as it has installed its stop.
    void requestStop();
    // Records `run`'s stop action, and runs it at once when a stop is already asked.
    void installStop(Run run, DeferredStopSignal::Handler stop);
    // Frees the slot for the next take.
    void endTake(Run run);

    bool isActive() const;

    // The body of a take that ends in one event: awaits `record`, then `onFailure` when it
    // failed, then `endTake` (so the next take can start right away) before it delivers the
    // ending, or the failure, and finishes the stream.
    static Task<void> deliverEnding(Task<TranscriptEvent> record,
                                    std::function<Task<void>(std::exception_ptr)> onFailure,
                                    std::function<void()> endTake,
                                    Continuation<TranscriptEvent> continuation);

private:
    mutable std::mutex lock_;
    bool active_ = false;
    DeferredStopSignal stopSignal_;
};

} // namespace orlune
