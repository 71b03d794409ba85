#include "Core/Async/Detail/TimedJobQueue.hpp"

#include <algorithm>
#include <chrono>

namespace orlune::detail {

namespace {
// Condition variables wait on the monotonic clock, which stops during suspend; waking at least
// this often lets a timer on the continuous clock fire soon after resume.
constexpr auto kMaxWait = std::chrono::seconds(1);
} // namespace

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
        if (!timers_.empty()) {
            const auto when = timers_.begin()->first.first;
            const auto wait = std::min<ContinuousClock::duration>(when - now, kMaxWait);
            cv_.wait_for(lock, wait);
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
