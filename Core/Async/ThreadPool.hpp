#pragma once

#include "Core/Async/Detail/TimedJobQueue.hpp"
#include "Core/Async/Executor.hpp"

#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace orlune {

// Worker threads for detached work (decoding, inference, byte counting). Jobs run in parallel,
// in no particular order relative to each other; use a Strand over the pool for order.
class ThreadPool final : public Executor {
public:
    // Starts `threads` workers (at least one; zero means one per hardware thread).
    explicit ThreadPool(std::size_t threads = 0);
    // Shuts down (see shutdown()). Must not be called from a worker.
    ~ThreadPool() override;

    // A job posted after shutdown() is refused: destroyed at once on the posting thread,
    // without running.
    void post(Job job) override;
    void postAt(TimePoint when, Job job) override;
    TimerKey postAtCancellable(TimePoint when, Job job) override;
    bool cancelTimer(TimerKey key) override;
    TimePoint now() const override;
    // True on any of this pool's worker threads.
    bool isCurrent() const override;

    // Stops taking work: later posts are refused, the jobs and timers still queued are
    // cancelled (destroyed without running, so a task waiting in one never resumes: cancel and
    // join tasks before), the workers finish their current job and are joined. Dropping what is
    // queued, rather than draining it, keeps shutdown bounded while foreign threads still post.
    // Idempotent and thread-safe; throws std::logic_error when called from a worker.
    void shutdown();

    std::size_t size() const { return workers_.size(); }

private:
    void work();

    detail::TimedJobQueue queue_;
    std::vector<std::thread> workers_;
    std::mutex shutdownMutex_;
};

} // namespace orlune
