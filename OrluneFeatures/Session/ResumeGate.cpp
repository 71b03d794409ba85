/*
 * Lets one coroutine sleep until a yes/no answer is fixed, by `resolve` or by cancellation of the
 * waiting task. `wait` parks a completion source in waiter_, and the first `resolve` stores the
 * outcome, takes that source out and wakes it.
 */
#include "OrluneFeatures/Session/ResumeGate.hpp"

#include "Core/Async/Cancellation.hpp"

#include <utility>

namespace orlune {

Task<bool> ResumeGate::wait() {
    // The coroutine's own shared pointer keeps the gate alive while it is suspended.
    return waitFor(shared_from_this());
}

Task<bool> ResumeGate::waitFor(std::shared_ptr<ResumeGate> gate) {
    CompletionSource<bool> source;
    {
        std::lock_guard guard(gate->lock_);
        if (gate->outcome_) {
            co_return *gate->outcome_;
        }
        if (gate->waiter_) {
            co_return false;
        }
        gate->waiter_ = source;
    }
    // Registered after the lock is released, since `resolve` takes the same non-recursive mutex.
    // The weak pointer keeps the handler from extending the gate's life.
    source.onCancel([weak = std::weak_ptr<ResumeGate>(gate)] {
        if (const auto g = weak.lock()) {
            g->resolve(false);
        }
    });
    try {
        co_return co_await source.completion();
    } catch (const Cancelled&) {
        // The waiting task was cancelled: the handler above resolved the gate (false, unless a
        // resolve came first, which then stands).
    }
    gate->resolve(false);
    co_return gate->outcome().value_or(false);
}

void ResumeGate::resolve(bool outcome) {
    std::optional<CompletionSource<bool>> waiter;
    {
        std::lock_guard guard(lock_);
        if (outcome_) {
            return;
        }
        outcome_ = outcome;
        waiter = std::exchange(waiter_, std::nullopt);
    }
    if (waiter) {
        waiter->resolve(outcome);
    }
}

std::optional<bool> ResumeGate::outcome() const {
    std::lock_guard guard(lock_);
    return outcome_;
}

} // namespace orlune
