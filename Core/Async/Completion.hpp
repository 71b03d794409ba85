#pragma once

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Detail/CompletionState.hpp"
#include "Core/Async/Detail/WakeGate.hpp"

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace orlune {

// The awaiting side of a callback bridge (see CompletionSource). Await it once, in a task:
// it yields the resolved value or rethrows the failure, resuming on the task's own executor,
// never on the thread that resolved it. When the task is cancelled first (also before the await
// began), the source's on-cancel callback runs and the await throws Cancelled; so cleanup code
// in a cancelled task cannot wait on a Completion (await a Handle of separate work instead).
template <class T = void>
class Completion {
public:
    explicit Completion(std::shared_ptr<detail::CompletionState<T>> state)
        : state_(std::move(state)) {}

    struct Awaiter {
        std::shared_ptr<detail::CompletionState<T>> state;
        std::optional<std::stop_callback<std::function<void()>>> stop;

        bool await_ready() const noexcept { return false; }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> h) {
            detail::PromiseBase& p = h.promise();
            auto gate = std::make_shared<detail::WakeGate>(*p.executor, h);
            if (!state->addWaiter(gate)) {
                return false;
            }
            stop.emplace(p.stopToken, [s = state] { s->cancel(); });
            gate->arm();
            return true;
        }
        T await_resume() {
            stop.reset();
            if (state->isCancelled()) {
                throw Cancelled();
            }
            return state->take();
        }
    };

    Awaiter operator co_await() && {
        if (!state_) {
            throw std::logic_error("awaiting an empty Completion");
        }
        return Awaiter{std::move(state_), std::nullopt};
    }

private:
    std::shared_ptr<detail::CompletionState<T>> state_;
};

} // namespace orlune
