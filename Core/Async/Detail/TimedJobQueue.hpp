#pragma once

#include "Core/Async/Executor.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace orlune::detail {

// The real-time queue behind RunLoopExecutor and ThreadPool: ready jobs in order, timers on the
// continuous clock. Thread-safe. While a timer is pending one taker waits for it (the others
// sleep until a job comes), against the wall clock, which goes on through a suspend, so the
// timer fires soon after a resume without any taker waking periodically.
class TimedJobQueue {
public:
    // The longest single wait for a timer: the wall clock may be set back meanwhile.
    static constexpr std::chrono::seconds kLongestWait{300};

    // How long the timer's taker sleeps for a timer due in `untilDue`.
    static std::chrono::nanoseconds timerWait(ContinuousClock::duration untilDue);

    // Both return false (and drop the job) once the queue is closed.
    bool post(Executor::Job job);
    // The key is empty when the queue is closed.
    Executor::TimerKey postAt(Executor::TimePoint when, Executor::Job job);
    // Removes a timer that has not been taken; its job is destroyed after the lock is released.
    bool cancel(Executor::TimerKey key);
    // Blocks until a job is ready (returned) or close() was called (nullopt). Due timers join
    // the back of the ready jobs, in time order, before each take, so neither starves.
    std::optional<Executor::Job> take();
    // Refuses every later post, wakes every taker (take() returns nullopt from now on) and
    // destroys the queued jobs and timers without running them. Returns how many it dropped.
    // Idempotent.
    std::size_t close();
    bool closed() const;

private:
    using Timers = std::map<std::pair<Executor::TimePoint, std::uint64_t>, Executor::Job>;

    void moveDueTimers(Executor::TimePoint now);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Executor::Job> ready_;
    Timers timers_;
    std::uint64_t nextSeq_ = 1;
    bool closed_ = false;
    // A taker waits for the first timer.
    bool timerWaiter_ = false;
};

} // namespace orlune::detail
