#pragma once

#include "Core/Async/Detail/TimedJobQueue.hpp"
#include "Core/Async/Executor.hpp"

#include <cstddef>
#include <thread>
#include <vector>

namespace orlune {

// Worker threads for detached work (decoding, inference, byte counting). Jobs run in parallel,
// in no particular order relative to each other; use a Strand over the pool for order.
class ThreadPool final : public Executor {
public:
    // Starts `threads` workers (at least one; zero means one per hardware thread).
    explicit ThreadPool(std::size_t threads = 0);
    // Stops the workers after their current job and joins them; queued jobs are dropped.
    // Must not be called from a worker.
    ~ThreadPool() override;

    void post(Job job) override;
    void postAt(TimePoint when, Job job) override;
    TimePoint now() const override;
    // True on any of this pool's worker threads.
    bool isCurrent() const override;

    std::size_t size() const { return workers_.size(); }

private:
    void work();

    detail::TimedJobQueue queue_;
    std::vector<std::thread> workers_;
};

} // namespace orlune
