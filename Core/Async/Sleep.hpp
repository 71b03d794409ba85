#pragma once

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Detail/PromiseBase.hpp"
#include "Core/Async/Detail/WakeGate.hpp"
#include "Core/Base/Duration.hpp"

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>
#include <stop_token>

namespace orlune {

// The awaiter returned by sleepFor/sleepUntil. Await it once, in a task.
class SleepAwaiter {
public:
    explicit SleepAwaiter(ContinuousClock::duration d) noexcept
        : delay_(d) {}
    explicit SleepAwaiter(Executor::TimePoint when) noexcept
        : deadline_(when) {}

    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        detail::PromiseBase& p = h.promise();
        if (p.stopToken.stop_requested()) {
            cancelled_ = true;
            return false;
        }
        Executor& executor = *p.executor;
        state_ = std::make_shared<State>(executor, h);
        const Executor::TimePoint when = deadline_ ? *deadline_ : executor.now() + delay_;
        // The key is set before the stop callback can read it.
        state_->timer = executor.postAtCancellable(when, [state = state_] { state->fire(false); });
        stop_.emplace(p.stopToken, OnStop{state_});
        state_->gate.arm();
        return true;
    }
    void await_resume() {
        stop_.reset();
        if (cancelled_ || (state_ && state_->cancelled.load(std::memory_order_acquire))) {
            throw Cancelled();
        }
    }

private:
    struct State {
        State(Executor& e, std::coroutine_handle<> h)
            : executor(&e)
            , gate(e, h) {}
        void fire(bool byCancel) noexcept {
            if (!claimed.exchange(true, std::memory_order_acq_rel)) {
                cancelled.store(byCancel, std::memory_order_release);
                if (byCancel) {
                    // The timer and what it holds leave the executor now, not at the deadline.
                    executor->cancelTimer(timer);
                }
                gate.wake();
            }
        }
        Executor* executor;
        Executor::TimerKey timer;
        detail::WakeGate gate;
        std::atomic<bool> claimed{false};
        std::atomic<bool> cancelled{false};
    };
    struct OnStop {
        std::shared_ptr<State> state;
        void operator()() const noexcept { state->fire(true); }
    };

    ContinuousClock::duration delay_{};
    std::optional<Executor::TimePoint> deadline_;
    std::shared_ptr<State> state_;
    std::optional<std::stop_callback<OnStop>> stop_;
    bool cancelled_ = false;
};

// Suspends the task for `d` on its executor's clock (the continuous clock, or the virtual clock
// under ManualExecutor), then resumes on that executor. Throws Cancelled at once when the task is
// (or becomes) cancelled. A zero or negative `d` still yields to the executor.
inline SleepAwaiter sleepFor(ContinuousClock::duration d) noexcept {
    return SleepAwaiter(d);
}
inline SleepAwaiter sleepFor(const Duration& d) noexcept {
    return SleepAwaiter(d.toNanoseconds());
}
// As sleepFor, until the executor's clock reaches `when`.
inline SleepAwaiter sleepUntil(Executor::TimePoint when) noexcept {
    return SleepAwaiter(when);
}

} // namespace orlune
