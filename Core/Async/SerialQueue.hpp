#pragma once

#include "Core/Async/Detail/PromiseBase.hpp"
#include "Core/Async/Detail/WakeGate.hpp"
#include "Core/Async/Task.hpp"

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace orlune {

// Serialises whole asynchronous operations of one object: run() starts an operation only when
// every operation submitted before it has finished (FIFO), so operations never interleave at
// their suspension points. Each runs on its caller's executor with the caller's cancellation;
// a queued operation still runs when its caller is cancelled (it sees isCancelled()), and a
// cancelled caller still waits for its turn. An operation that runs another operation on its
// own queue waits for itself: it deadlocks for good. Thread-safe; the queue may be destroyed
// while operations are queued.
class SerialQueue {
public:
    SerialQueue()
        : state_(std::make_shared<State>()) {}

    template <class T>
    Task<T> run(Task<T> operation) const {
        return runAfterEarlier(state_, std::move(operation));
    }

private:
    struct State {
        std::mutex mutex;
        bool busy = false;
        std::deque<std::shared_ptr<detail::WakeGate>> waiters;

        // Hands the queue to the next waiter, or frees it.
        void release() {
            std::shared_ptr<detail::WakeGate> next;
            {
                std::lock_guard lock(mutex);
                if (waiters.empty()) {
                    busy = false;
                    return;
                }
                next = std::move(waiters.front());
                waiters.pop_front();
            }
            next->wake();
        }
    };

    // Not an aggregate: GCC 12 destroys an aggregate temporary in a co_await expression twice.
    struct Acquire {
        explicit Acquire(std::shared_ptr<State> s)
            : state(std::move(s)) {}
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return false; }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> h) {
            auto gate = std::make_shared<detail::WakeGate>(*h.promise().executor, h);
            {
                std::lock_guard lock(state->mutex);
                if (!state->busy) {
                    state->busy = true;
                    return false;
                }
                state->waiters.push_back(gate);
            }
            gate->arm();
            return true;
        }
        void await_resume() const noexcept {}
    };

    struct Release {
        explicit Release(std::shared_ptr<State> s)
            : state(std::move(s)) {}
        std::shared_ptr<State> state;
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        ~Release() { state->release(); }
    };

    template <class T>
    static Task<T> runAfterEarlier(std::shared_ptr<State> state, Task<T> operation) {
        co_await Acquire(state);
        const Release release{state};
        co_return co_await std::move(operation);
    }

    std::shared_ptr<State> state_;
};

} // namespace orlune
