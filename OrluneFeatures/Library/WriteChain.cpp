/*
 * Serialises asynchronous operations by wrapping each in a coroutine that first awaits the handle
 * of the one queued before it. enqueue() links the new task to the current tail and then becomes
 * the tail itself. Both sides share one State, which running tasks keep alive even after the
 * WriteChain is gone.
 */
#include "OrluneFeatures/Library/WriteChain.hpp"

#include "Core/Errors/ErrorDescription.hpp"

#include <exception>
#include <string>
#include <utility>

namespace orlune {

WriteChain::WriteChain(Executor& main, Logger log, std::function<void()> onPendingWorkChange)
    : main_(&main)
    , state_(std::make_shared<State>(
          State{std::nullopt, 0, std::move(onPendingWorkChange), std::move(log)})) {}

Handle<void> WriteChain::enqueue(std::shared_ptr<const void> owner, Task<void> operation) {
    // Reading the tail and replacing it happen in one go, so nothing can slip in between.
    std::optional<Handle<void>> previous = state_->tail;
    const std::uint64_t id = ++state_->tailID;
    Handle<void> task = spawn(
        *main_, runAfter(std::move(previous), std::move(operation), state_, id, std::move(owner)));
    state_->tail = task;
    if (state_->onChange) {
        state_->onChange();
    }
    return task;
}

Task<void> WriteChain::runAfter(std::optional<Handle<void>> previous, Task<void> operation,
                                std::shared_ptr<State> state, std::uint64_t id,
                                std::shared_ptr<const void> owner) {
    if (previous) {
        try {
            co_await *previous;
        } catch (...) {
            // The previous operation's failure was logged where it happened.
        }
    }
    try {
        co_await std::move(operation);
    } catch (...) {
        const std::string description = errorDescription(std::current_exception());
        state->log.fault("queued operation failed: " + description);
    }
    // Only the newest operation may mark the chain idle: with 1 and 2 queued, tailID is 2 when
    // operation 1 ends, so the tail stays until 2 ends.
    if (state->tailID == id && state->tail) {
        state->tail.reset();
        if (state->onChange) {
            state->onChange();
        }
    }
    // Released after onChange, so the owner is still alive during that callback.
    owner.reset();
}

Task<void> queued(Handle<void> queued) {
    co_await queued;
}

Task<void> completed() {
    co_return;
}

} // namespace orlune
