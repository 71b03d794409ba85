#pragma once

#include "Core/Async/Detail/StreamState.hpp"
#include "Core/Async/StreamBuffering.hpp"

#include <exception>
#include <functional>
#include <memory>

namespace orlune {

// The producer's side of a Stream. Copyable; thread-safe (yield from an audio thread is fine:
// it never blocks beyond a short lock). When the last copy is destroyed, the stream finishes;
// a copy held by a callback that is never called or destroyed (one that captures it and is
// stored where it stays) keeps the stream open, so drop such callbacks when the source ends.
template <class T>
class Continuation {
public:
    // Hands `value` to the consumer or buffers it as the stream's buffering allows.
    YieldResult yield(T value) const { return guard_->state->yield(std::move(value)); }
    // Ends the stream after the buffered elements; idempotent.
    void finish() const { guard_->state->finish(nullptr); }
    // Ends the stream; the consumer's next() rethrows `error` after the buffered elements.
    void finish(std::exception_ptr error) const { guard_->state->finish(error); }
    // Called once when the stream ends: finished, or the consumer stopped or was cancelled.
    // Runs on the thread that ended it (at once if it has ended already); when the consumer's
    // task is cancelled, before that consumer resumes. An exception it throws is logged and
    // goes no further.
    void onTermination(std::function<void(StreamTermination)> handler) const {
        guard_->state->setOnTermination(std::move(handler));
    }

private:
    template <class>
    friend class Stream;

    struct Guard {
        explicit Guard(std::shared_ptr<detail::StreamState<T>> s)
            : state(std::move(s)) {}
        ~Guard() { state->finish(nullptr); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        std::shared_ptr<detail::StreamState<T>> state;
    };

    explicit Continuation(std::shared_ptr<detail::StreamState<T>> state)
        : guard_(std::make_shared<Guard>(std::move(state))) {}

    std::shared_ptr<Guard> guard_;
};

} // namespace orlune
