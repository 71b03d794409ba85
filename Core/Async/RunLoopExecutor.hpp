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

    void post(Job job) override;
    void postAt(TimePoint when, Job job) override;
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

private:
    detail::TimedJobQueue queue_;
    std::atomic<std::thread::id> runningThread_{};
    bool stopRequested_ = false; // touched only by the loop thread
};

} // namespace orlune
