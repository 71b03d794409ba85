#pragma once

#include "Core/Async/ContinuousClock.hpp"

#include <functional>

namespace orlune {

// Where work runs. Every member is thread-safe. An executor must outlive every task and job
// posted to it; jobs still queued when it is destroyed are dropped without running.
class Executor {
public:
    using Job = std::function<void()>;
    using Clock = ContinuousClock;
    using TimePoint = ContinuousClock::time_point;

    virtual ~Executor() = default;

    // Queues `job` to run soon, after jobs posted before it from the same thread.
    virtual void post(Job job) = 0;
    // Queues `job` to run once now() has reached `when`; timers with equal times run in
    // posting order. A time in the past runs as soon as possible.
    virtual void postAt(TimePoint when, Job job) = 0;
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
