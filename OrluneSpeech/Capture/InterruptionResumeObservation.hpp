#pragma once

#include "Core/Async/Continuation.hpp"
#include "Core/Async/Stream.hpp"
#include "OrluneSpeech/Capture/InterruptionEvent.hpp"

#include <mutex>
#include <optional>

namespace orlune {

// The state of one observation of interruptions: whether one has begun and how the last one
// ended, with a stream that signals each recorded change (only the newest undelivered change
// is kept, since readers re-read the state). Thread-safe.
class InterruptionResumeObservation {
public:
    struct Change {};

    InterruptionResumeObservation();
    InterruptionResumeObservation(const InterruptionResumeObservation&) = delete;
    InterruptionResumeObservation& operator=(const InterruptionResumeObservation&) = delete;

    // Applies one event (any thread); an end without a beginning, or anything after
    // retirement, is ignored.
    void record(InterruptionEvent event);
    // Stops recording and finishes the change stream; idempotent.
    void retire();

    struct State {
        bool began = false;
        std::optional<bool> ended;
        bool retired = false;
        bool operator==(const State&) const = default;
    };
    State state() const;

    // The single consumer's end of the change stream.
    Stream<Change>& changes() { return changes_; }

private:
    explicit InterruptionResumeObservation(Stream<Change>::Pair pair);

    mutable std::mutex lock_;
    Stream<Change> changes_;
    Continuation<Change> continuation_;
    State state_;
};

} // namespace orlune
