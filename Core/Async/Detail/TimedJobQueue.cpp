#include "Core/Async/Detail/TimedJobQueue.hpp"

#include <algorithm>
#include <chrono>

namespace orlune::detail {

namespace {
// Condition variables wait on the monotonic clock, which stops during suspend; waking at least
// this often lets a timer on the continuous clock fire soon after resume.
constexpr auto kMaxWait = std::chrono::seconds(1);
} // namespace

void TimedJobQueue::post(Executor::Job job) {
    // Notify under the lock: the job cannot be taken (and its executor torn down by whoever it
    // wakes) until this thread is done with the condition variable.
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(job));
    cv_.notify_one();
}

void TimedJobQueue::postAt(Executor::TimePoint when, Executor::Job job) {
    std::lock_guard lock(mutex_);
    timers_.emplace(std::pair{when, nextSeq_++}, std::move(job));
    // Every waiter may be sleeping until a later timer.
    cv_.notify_all();
}

std::optional<Executor::Job> TimedJobQueue::take() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closed_) {
            return std::nullopt;
        }
        if (!ready_.empty()) {
            Executor::Job job = std::move(ready_.front());
            ready_.pop_front();
            return job;
        }
        if (!timers_.empty()) {
            const auto now = ContinuousClock::now();
            const auto when = timers_.begin()->first.first;
            if (when <= now) {
                Executor::Job job = std::move(timers_.begin()->second);
                timers_.erase(timers_.begin());
                return job;
            }
            const auto wait = std::min<ContinuousClock::duration>(when - now, kMaxWait);
            cv_.wait_for(lock, wait);
        } else {
            cv_.wait(lock);
        }
    }
}

void TimedJobQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    cv_.notify_all();
}

bool TimedJobQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

} // namespace orlune::detail
