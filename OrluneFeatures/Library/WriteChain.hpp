#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Log/Logger.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orlune {

// The write chain of one library model: queued operations run one after another, in the order
// of the enqueue calls, whatever they suspend on. Nothing in the chain is cancelled: a caller's
// cancellation neither stops nor skips its operation, and an operation that never finishes
// holds up every later one. Main thread only.
class WriteChain {
public:
    // `onPendingWorkChange` runs (on the main thread) whenever pendingWork() changes.
    WriteChain(Executor& main, Logger log, std::function<void()> onPendingWorkChange);
    WriteChain(const WriteChain&) = delete;
    WriteChain& operator=(const WriteChain&) = delete;

    // Queues `operation` behind every operation queued before it and returns its task at once
    // (it starts in a posted job, never inline). `owner` is held until the operation has run
    // and the chain has let go of it. An exception escaping the operation is logged; the chain
    // goes on.
    Handle<void> enqueue(std::shared_ptr<const void> owner, Task<void> operation);

    // The newest queued task while operations are queued or running; none when the chain is
    // idle.
    const std::optional<Handle<void>>& pendingWork() const { return state_->tail; }

private:
    struct State {
        std::optional<Handle<void>> tail;
        std::uint64_t tailID = 0;
        std::function<void()> onChange;
        Logger log;
    };

    static Task<void> runAfter(std::optional<Handle<void>> previous, Task<void> operation,
                               std::shared_ptr<State> state, std::uint64_t id,
                               std::shared_ptr<const void> owner);

    Executor* main_;
    std::shared_ptr<State> state_;
};

// Awaits a queued operation, then yields what it left in `result`.
template <class T>
Task<T> queuedResult(Handle<void> queued, std::shared_ptr<T> result) {
    co_await queued;
    co_return std::move(*result);
}

// Awaits a queued operation.
Task<void> queued(Handle<void> queued);

// A task that completes at once, for an operation that has nothing to queue.
Task<void> completed();

// A task that yields `value` at once.
template <class T>
Task<T> ready(T value) {
    co_return value;
}

} // namespace orlune
