#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Base/Duration.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace orlune {

// An executor for tests: nothing runs until the test drives it, and time is virtual. now()
// starts at the clock's epoch and moves only through advanceBy/advanceTo. post/postAt are
// thread-safe; the run and advance members must be called from one thread at a time.
// Before the executor goes, a test cancels what it spawned and runs until idle: a task still
// suspended then is never resumed, and its frame leaks (LeakSanitizer reports it).
class ManualExecutor final : public Executor {
public:
    ManualExecutor() = default;
    ~ManualExecutor() override = default;

    void post(Job job) override;
    void postAt(TimePoint when, Job job) override;
    TimerKey postAtCancellable(TimePoint when, Job job) override;
    bool cancelTimer(TimerKey key) override;
    TimePoint now() const override;
    bool isCurrent() const override;

    // Runs queued jobs and due timers, including the ones they post, until none is left.
    // Returns how many jobs ran. Does not move the clock. As on every executor, a due timer
    // joins the back of the ready jobs, so a job that keeps posting more cannot starve it.
    std::size_t runUntilIdle();
    // Moves the clock forward by `d`, firing each due timer at its own time, in time order,
    // and running the work it causes before any timer of a later time. Returns how many jobs
    // ran.
    std::size_t advanceBy(ContinuousClock::duration d);
    std::size_t advanceBy(const Duration& d) { return advanceBy(d.toNanoseconds()); }
    // As advanceBy, to an absolute virtual time (no-op when it is not in the future).
    std::size_t advanceTo(TimePoint target);

    // Jobs ready to run now (timers that are due included).
    std::size_t pendingCount() const;
    // The time of the earliest timer neither fired nor cancelled.
    std::optional<TimePoint> nextTimer() const;

private:
    bool runOne();
    void moveDueTimersLocked();

    mutable std::mutex mutex_;
    std::deque<Job> ready_;
    std::map<std::pair<TimePoint, std::uint64_t>, Job> timers_;
    std::uint64_t nextSeq_ = 1;
    TimePoint now_{};
    std::thread::id runningThread_{};
};

} // namespace orlune
