#pragma once

#include "Core/Async/Detail/PromiseBase.hpp"

#include <atomic>
#include <coroutine>

namespace orlune::detail {

// Resumes a suspended coroutine once both its awaiter has finished setting up (arm) and the
// awaited event happened (wake), whichever comes second, by posting to the executor. Lets a
// waker on another thread fire while await_suspend is still running.
class WakeGate {
public:
    WakeGate(Executor& executor, std::coroutine_handle<> h) noexcept
        : executor_(&executor)
        , handle_(h) {}

    // Called once, at the end of await_suspend.
    void arm() noexcept { settle(kArmed); }
    // Called once, by whoever completes the wait.
    void wake() noexcept { settle(kWoken); }

private:
    static constexpr unsigned kArmed = 1;
    static constexpr unsigned kWoken = 2;

    void settle(unsigned bit) noexcept {
        Executor* executor = executor_;
        const std::coroutine_handle<> h = handle_;
        if ((flags_.fetch_or(bit, std::memory_order_acq_rel) | bit) == (kArmed | kWoken)) {
            resumeOn(*executor, h);
        }
    }

    std::atomic<unsigned> flags_{0};
    Executor* executor_;
    std::coroutine_handle<> handle_;
};

} // namespace orlune::detail
