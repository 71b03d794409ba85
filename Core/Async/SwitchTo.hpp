#pragma once

#include "Core/Async/Detail/PromiseBase.hpp"

#include <coroutine>

namespace orlune {

// `co_await switchTo(executor)` moves the rest of the task (and the tasks it awaits from then
// on) to `executor`, by a post. Whoever awaits the task is still resumed on its own executor.
class SwitchTo {
public:
    explicit SwitchTo(Executor& target) noexcept
        : target_(&target) {}

    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        h.promise().executor = target_;
        detail::resumeOn(*target_, h);
    }
    void await_resume() const noexcept {}

private:
    Executor* target_;
};

inline SwitchTo switchTo(Executor& target) noexcept {
    return SwitchTo(target);
}

} // namespace orlune
