/*
 * Jobs and timers share one queue, and the thread inside runUntil() takes and runs them one by
 * one. Stopping travels through that queue as a job that sets a flag, while shutdown closes the
 * queue, which leaves the loop nothing to take.
 */
#include "Core/Async/RunLoopExecutor.hpp"

#include "Core/Async/Detail/AsyncLog.hpp"

#include <utility>

namespace orlune {

void RunLoopExecutor::post(Job job) {
    if (!queue_.post(std::move(job))) {
        detail::reportRefusedPost("RunLoopExecutor");
    }
}

void RunLoopExecutor::postAt(TimePoint when, Job job) {
    postAtCancellable(when, std::move(job));
}

Executor::TimerKey RunLoopExecutor::postAtCancellable(TimePoint when, Job job) {
    const TimerKey key = queue_.postAt(when, std::move(job));
    if (!key) {
        detail::reportRefusedPost("RunLoopExecutor");
    }
    return key;
}

bool RunLoopExecutor::cancelTimer(TimerKey key) {
    return queue_.cancel(key);
}

Executor::TimePoint RunLoopExecutor::now() const {
    return ContinuousClock::now();
}

bool RunLoopExecutor::isCurrent() const {
    return runningThread_.load() == std::this_thread::get_id();
}

void RunLoopExecutor::run() {
    runUntil([] { return false; });
}

void RunLoopExecutor::runUntil(const std::function<bool()>& done) {
    // The previous id is restored at the end, so isCurrent() stays true for an outer loop after a
    // nested one returns.
    const std::thread::id previous = runningThread_.exchange(std::this_thread::get_id());
    while (!done()) {
        auto job = queue_.take();
        if (!job) {
            break;
        }
        (*job)();
        // Cleared when seen, so one stop ends one run and the next can proceed.
        if (stopRequested_) {
            stopRequested_ = false;
            break;
        }
    }
    runningThread_.store(previous);
}

void RunLoopExecutor::stop() {
    queue_.post([this] { stopRequested_ = true; }); // refused once shut down: nothing to stop
}

void RunLoopExecutor::shutdown() {
    detail::reportDroppedAtShutdown("RunLoopExecutor", queue_.close());
}

} // namespace orlune
