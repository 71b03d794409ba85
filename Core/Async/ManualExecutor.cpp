/*
 * Ready jobs wait in a FIFO, timers in a map ordered by time and then sequence number, and one
 * mutex guards both along with the virtual clock. A run moves due timers into the FIFO and calls
 * jobs from its front. Advancing alternates such runs with clock steps to the next timer's time.
 */
#include "Core/Async/ManualExecutor.hpp"

namespace orlune {

void ManualExecutor::post(Job job) {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(job));
}

void ManualExecutor::postAt(TimePoint when, Job job) {
    postAtCancellable(when, std::move(job));
}

Executor::TimerKey ManualExecutor::postAtCancellable(TimePoint when, Job job) {
    std::lock_guard lock(mutex_);
    // The sequence number keeps keys unique and breaks ties: of two timers for the same instant
    // numbered 4 and 5, 4 fires first.
    const TimerKey key{when, nextSeq_++};
    timers_.emplace(std::pair{key.when, key.sequence}, std::move(job));
    return key;
}

bool ManualExecutor::cancelTimer(TimerKey key) {
    Job removed; // destroyed after the lock is released
    std::lock_guard lock(mutex_);
    const auto it = timers_.find(std::pair{key.when, key.sequence});
    if (it == timers_.end()) {
        return false;
    }
    removed = std::move(it->second);
    timers_.erase(it);
    return true;
}

Executor::TimePoint ManualExecutor::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualExecutor::isCurrent() const {
    std::lock_guard lock(mutex_);
    return runningThread_ == std::this_thread::get_id();
}

void ManualExecutor::moveDueTimersLocked() {
    while (!timers_.empty() && timers_.begin()->first.first <= now_) {
        ready_.push_back(std::move(timers_.begin()->second));
        timers_.erase(timers_.begin());
    }
}

bool ManualExecutor::runOne() {
    Job job;
    {
        std::lock_guard lock(mutex_);
        moveDueTimersLocked();
        if (ready_.empty()) {
            return false;
        }
        job = std::move(ready_.front());
        ready_.pop_front();
    }
    // Called with the lock released, since the job may post, cancel or read the clock here, and
    // each of those locks the non-recursive mutex_.
    job();
    return true;
}

std::size_t ManualExecutor::runUntilIdle() {
    std::thread::id previous;
    {
        std::lock_guard lock(mutex_);
        // Saved so that a nested run inside a job hands the outer run its thread id back.
        previous = runningThread_;
        runningThread_ = std::this_thread::get_id();
    }
    std::size_t count = 0;
    while (runOne()) {
        ++count;
    }
    std::lock_guard lock(mutex_);
    runningThread_ = previous;
    return count;
}

std::size_t ManualExecutor::advanceBy(ContinuousClock::duration d) {
    return advanceTo(now() + d);
}

std::size_t ManualExecutor::advanceTo(TimePoint target) {
    std::size_t count = runUntilIdle();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (timers_.empty() || timers_.begin()->first.first > target) {
                if (target > now_) {
                    now_ = target;
                }
                break;
            }
            // With the clock at 0, timers at 10 and 30 and a target of 20, the clock stops at 10
            // for the first timer, then goes to 20 and leaves 30 pending. A timer exactly at the
            // target still fires.
            if (timers_.begin()->first.first > now_) {
                now_ = timers_.begin()->first.first;
            }
        }
        count += runUntilIdle();
    }
    return count + runUntilIdle();
}

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    std::size_t due = 0;
    for (const auto& [key, job] : timers_) {
        // Keys are sorted by time, so the first future timer ends the count.
        if (key.first > now_) {
            break;
        }
        ++due;
    }
    return ready_.size() + due;
}

std::optional<Executor::TimePoint> ManualExecutor::nextTimer() const {
    std::lock_guard lock(mutex_);
    if (timers_.empty()) {
        return std::nullopt;
    }
    return timers_.begin()->first.first;
}

} // namespace orlune
