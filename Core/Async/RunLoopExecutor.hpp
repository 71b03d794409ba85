#pragma once

#include "Core/Async/Detail/TimedJobQueue.hpp"
#include "Core/Async/Executor.hpp"

#include <atomic>
#include <functional>
#include <thread>

namespace orlune {

// A real-time loop for headless programs, tools and benchmarks: the thread that calls run()
// runs the posted jobs and due timers (continuous clock) one at a time, in order.
class RunLoopExecutor final : public Executor {
public:
    RunLoopExecutor() = default;
    ~RunLoopExecutor() override = default;

    // A job posted after shutdown() is refused: destroyed at once on the posting thread,
    // without running.
    void post(Job job) override;
    void postAt(TimePoint when, Job job) override;
    TimerKey postAtCancellable(TimePoint when, Job job) override;
    bool cancelTimer(TimerKey key) override;
    TimePoint now() const override;
    bool isCurrent() const override;

    // Runs jobs on the calling thread until stop() is called. One thread at a time.
    void run();
    // Runs jobs until `done()` is true; it is checked before the first and after every job, so
    // whatever makes it true must happen in a job of this loop (or be followed by a post).
    void runUntil(const std::function<bool()>& done);
    // Makes run()/runUntil() return after the jobs posted before it. Thread-safe; a stop posted
    // while nothing runs ends the next run() call.
    void stop();
    // Ends the loop for good: later posts are refused, the jobs and timers still queued are
    // cancelled (destroyed without running, so a task waiting in one never resumes: cancel and
    // join tasks before), and run()/runUntil() return after the current job, now and whenever
    // called again. Cancelling rather than draining keeps it bounded while other threads still
    // post. Idempotent; thread-safe, also from a job of the loop.
    void shutdown();

private:
    detail::TimedJobQueue queue_;
    std::atomic<std::thread::id> runningThread_{};
    bool stopRequested_ = false; // touched only by the loop thread
};

} // namespace orlune
