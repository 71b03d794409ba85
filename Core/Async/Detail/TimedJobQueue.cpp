#include "Core/Async/Detail/TimedJobQueue.hpp"

#include <algorithm>
#include <chrono>

namespace orlune::detail {

std::chrono::nanoseconds TimedJobQueue::timerWait(ContinuousClock::duration untilDue) {
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(untilDue);
    return std::clamp<std::chrono::nanoseconds>(wait, std::chrono::nanoseconds::zero(),
                                                kLongestWait);
}

bool TimedJobQueue::post(Executor::Job job) {
    // Notify under the lock: the job cannot be taken (and its executor torn down by whoever it
    // wakes) until this thread is done with the condition variable.
    std::unique_lock lock(mutex_);
    if (closed_) {
        lock.unlock();
        return false; // `job` is destroyed here, outside the lock
    }
    ready_.push_back(std::move(job));
    cv_.notify_one();
    return true;
}

Executor::TimerKey TimedJobQueue::postAt(Executor::TimePoint when, Executor::Job job) {
    std::unique_lock lock(mutex_);
    if (closed_) {
        lock.unlock();
        return {};
    }
    const Executor::TimerKey key{when, nextSeq_++};
    timers_.emplace(std::pair{key.when, key.sequence}, std::move(job));
    // Every waiter may be sleeping until a later timer.
    cv_.notify_all();
    return key;
}

bool TimedJobQueue::cancel(Executor::TimerKey key) {
    Executor::Job removed;
    {
        std::lock_guard lock(mutex_);
        const auto it = timers_.find(std::pair{key.when, key.sequence});
        if (it == timers_.end()) {
            return false;
        }
        removed = std::move(it->second);
        timers_.erase(it);
    }
    return true;
}

void TimedJobQueue::moveDueTimers(Executor::TimePoint now) {
    while (!timers_.empty() && timers_.begin()->first.first <= now) {
        ready_.push_back(std::move(timers_.begin()->second));
        timers_.erase(timers_.begin());
    }
}

std::optional<Executor::Job> TimedJobQueue::take() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closed_) {
            return std::nullopt;
        }
        const auto now = timers_.empty() ? Executor::TimePoint{} : ContinuousClock::now();
        moveDueTimers(now);
        if (!ready_.empty()) {
            Executor::Job job = std::move(ready_.front());
            ready_.pop_front();
            if (!ready_.empty()) {
                cv_.notify_one(); // due timers may have made more than one job ready
            }
            return job;
        }
        if (!timers_.empty() && !timerWaiter_) {
            // The monotonic clock of a plain wait stops during a suspend; the wall clock's
            // deadline passes through it.
            timerWaiter_ = true;
            const auto when = timers_.begin()->first.first;
            cv_.wait_until(lock, std::chrono::system_clock::now() + timerWait(when - now));
            timerWaiter_ = false;
            // Whoever takes the next job, another taker waits for the timers.
            cv_.notify_one();
        } else {
            cv_.wait(lock);
        }
    }
}

std::size_t TimedJobQueue::close() {
    std::deque<Executor::Job> ready;
    Timers timers;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready.swap(ready_);
        timers.swap(timers_);
        cv_.notify_all();
    }
    return ready.size() + timers.size();
}

bool TimedJobQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

} // namespace orlune::detail
