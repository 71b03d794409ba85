#include "Core/Async/Executor.hpp"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace orlune {

namespace {
// The one process-wide selection of the main executor.
std::atomic<Executor*>& mainExecutorSlot() {
    static std::atomic<Executor*> slot{nullptr};
    return slot;
}
} // namespace

Executor::TimerKey Executor::postAtCancellable(TimePoint when, Job job) {
    postAt(when, std::move(job));
    return {};
}

bool Executor::cancelTimer(TimerKey) {
    return false;
}

Executor& Executor::main() {
    Executor* e = mainExecutorSlot().load(std::memory_order_acquire);
    if (e == nullptr) {
        throw std::logic_error("no main executor has been set");
    }
    return *e;
}

bool Executor::hasMain() noexcept {
    return mainExecutorSlot().load(std::memory_order_acquire) != nullptr;
}

void Executor::setMain(Executor* executor) noexcept {
    mainExecutorSlot().store(executor, std::memory_order_release);
}

} // namespace orlune
