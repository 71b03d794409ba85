#include "Core/Async/RunLoopExecutor.hpp"

namespace orlune {

void RunLoopExecutor::post(Job job) {
    queue_.post(std::move(job));
}

void RunLoopExecutor::postAt(TimePoint when, Job job) {
    queue_.postAt(when, std::move(job));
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
    const std::thread::id previous = runningThread_.exchange(std::this_thread::get_id());
    while (!done()) {
        auto job = queue_.take();
        if (!job) {
            break;
        }
        (*job)();
        if (stopRequested_) {
            stopRequested_ = false;
            break;
        }
    }
    runningThread_.store(previous);
}

void RunLoopExecutor::stop() {
    queue_.post([this] { stopRequested_ = true; });
}

} // namespace orlune
