#pragma once

#include "Core/Async/Executor.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace orlune::detail {

// The real-time queue behind RunLoopExecutor and ThreadPool: ready jobs in order, timers on the
// continuous clock. Thread-safe.
class TimedJobQueue {
public:
    void post(Executor::Job job);
    void postAt(Executor::TimePoint when, Executor::Job job);
    // Blocks until a job is ready (returned) or close() was called (nullopt).
    std::optional<Executor::Job> take();
    // Wakes every taker; take() returns nullopt from now on. Idempotent.
    void close();
    bool closed() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Executor::Job> ready_;
    std::map<std::pair<Executor::TimePoint, std::uint64_t>, Executor::Job> timers_;
    std::uint64_t nextSeq_ = 0;
    bool closed_ = false;
};

} // namespace orlune::detail
