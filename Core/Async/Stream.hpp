#pragma once

#include "Core/Async/Continuation.hpp"
#include "Core/Async/Detail/PromiseBase.hpp"
#include "Core/Async/Detail/StreamState.hpp"
#include "Core/Async/Detail/WakeGate.hpp"
#include "Core/Async/StreamBuffering.hpp"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <utility>

namespace orlune {

// An asynchronous sequence with one consumer, fed through a Continuation:
//
//     auto [stream, continuation] = Stream<Buffer>::make();
//     while (auto buffer = co_await stream.next()) { ... }
//
// next() resumes on the consumer's executor. Destroying the Stream, or cancelling the task
// waiting in next(), ends it and reports StreamTermination::cancelled to onTermination.
template <class T>
class Stream {
public:
    struct Pair; // { Stream stream; Continuation<T> continuation; }

    static Pair make(StreamBuffering buffering = StreamBuffering::unbounded());

    Stream(Stream&&) noexcept = default;
    Stream& operator=(Stream&& other) noexcept {
        if (this != &other) {
            stop();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { stop(); }

    // The consumer stops early: buffered elements are dropped and onTermination is told.
    // Idempotent.
    void stop() {
        if (state_) {
            state_->terminate();
        }
    }

    struct NextAwaiter {
        std::shared_ptr<detail::StreamState<T>> state;
        std::optional<std::stop_callback<std::function<void()>>> stopCallback;

        bool await_ready() const noexcept { return false; }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> h) {
            detail::PromiseBase& p = h.promise();
            if (p.stopToken.stop_requested()) {
                state->terminate();
                return false;
            }
            auto gate = std::make_shared<detail::WakeGate>(*p.executor, h);
            if (!state->addWaiter(gate)) {
                return false;
            }
            stopCallback.emplace(p.stopToken, [s = state] { s->terminate(); });
            gate->arm();
            return true;
        }
        std::optional<T> await_resume() {
            stopCallback.reset();
            return state->take();
        }
    };

    // The next element, or nullopt once the stream has ended (finished, stopped, or the task
    // was cancelled); rethrows the producer's finishing error once. One await at a time.
    NextAwaiter next() {
        if (!state_) {
            throw std::logic_error("next() on a moved-from Stream");
        }
        return NextAwaiter{state_, std::nullopt};
    }

private:
    explicit Stream(std::shared_ptr<detail::StreamState<T>> state)
        : state_(std::move(state)) {}
    std::shared_ptr<detail::StreamState<T>> state_;
};

template <class T>
struct Stream<T>::Pair {
    Stream<T> stream;
    Continuation<T> continuation;
};

template <class T>
typename Stream<T>::Pair Stream<T>::make(StreamBuffering buffering) {
    auto state = std::make_shared<detail::StreamState<T>>(buffering);
    return Pair{Stream<T>(state), Continuation<T>(state)};
}

} // namespace orlune
