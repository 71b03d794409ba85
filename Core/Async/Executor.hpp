#pragma once

#include "Core/Async/ContinuousClock.hpp"

#include <cstdint>
#include <functional>

namespace orlune {

// Where work runs. Every member is thread-safe. An executor must outlive every task and job
// posted to it, and everyone who may still post to it; jobs still queued when it is destroyed
// are dropped without running. ThreadPool and RunLoopExecutor have a shutdown() that refuses
// late posts, for owners who cannot be sure the last foreign thread has stopped posting.
class Executor {
public:
    using Job = std::function<void()>;
    using Clock = ContinuousClock;
    using TimePoint = ContinuousClock::time_point;

    // Names one timer queued by postAtCancellable. An empty key (the default) names none.
    struct TimerKey {
        TimePoint when{};
        std::uint64_t sequence = 0;
        explicit operator bool() const noexcept { return sequence != 0; }
        bool operator==(const TimerKey&) const = default;
    };

    virtual ~Executor() = default;

    // Queues `job` to run soon, after jobs posted before it from the same thread.
    virtual void post(Job job) = 0;
    // Queues `job` to run once now() has reached `when`; timers with equal times run in
    // posting order. A time in the past runs as soon as possible. A due timer waits behind the
    // jobs queued before it fell due, never behind jobs posted after.
    virtual void postAt(TimePoint when, Job job) = 0;
    // As postAt, and returns a key that cancelTimer accepts. The runtime's executors all give
    // one; the default posts through postAt and returns an empty key (the timer cannot be
    // withdrawn and simply runs at its time).
    virtual TimerKey postAtCancellable(TimePoint when, Job job);
    // Withdraws a timer that has not started: its job is destroyed without running. Returns
    // whether it did (false once the timer has fired or started, and for an empty key).
    virtual bool cancelTimer(TimerKey key);
    // The executor's clock: the continuous clock, or the virtual clock of a ManualExecutor.
    virtual TimePoint now() const = 0;
    // True when called from a job this executor is running.
    virtual bool isCurrent() const = 0;

    // The process-wide main executor. Throws std::logic_error when none was set.
    static Executor& main();
    static bool hasMain() noexcept;
    // Selects the main executor (nullptr clears it). The caller keeps it alive while it is set;
    // call once at start-up, before any task uses main().
    static void setMain(Executor* executor) noexcept;

protected:
    Executor() = default;
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;
};

} // namespace orlune
