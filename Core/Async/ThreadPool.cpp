#include "Core/Async/ThreadPool.hpp"

#include "Core/Async/Detail/AsyncLog.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace orlune {

namespace {
const ThreadPool*& currentPool() {
    thread_local const ThreadPool* pool = nullptr;
    return pool;
}
} // namespace

ThreadPool::ThreadPool(std::size_t threads) {
    if (threads == 0) {
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

ThreadPool::~ThreadPool() {
    shutdown();
}

void ThreadPool::post(Job job) {
    if (!queue_.post(std::move(job))) {
        detail::reportRefusedPost("ThreadPool");
    }
}

void ThreadPool::postAt(TimePoint when, Job job) {
    postAtCancellable(when, std::move(job));
}

Executor::TimerKey ThreadPool::postAtCancellable(TimePoint when, Job job) {
    const TimerKey key = queue_.postAt(when, std::move(job));
    if (!key) {
        detail::reportRefusedPost("ThreadPool");
    }
    return key;
}

bool ThreadPool::cancelTimer(TimerKey key) {
    return queue_.cancel(key);
}

Executor::TimePoint ThreadPool::now() const {
    return ContinuousClock::now();
}

bool ThreadPool::isCurrent() const {
    return currentPool() == this;
}

void ThreadPool::shutdown() {
    if (isCurrent()) {
        throw std::logic_error("a ThreadPool cannot be shut down from its own worker");
    }
    std::lock_guard lock(shutdownMutex_);
    const std::size_t dropped = queue_.close();
    detail::reportDroppedAtShutdown("ThreadPool", dropped);
    for (auto& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void ThreadPool::work() {
    currentPool() = this;
    while (auto job = queue_.take()) {
        (*job)();
    }
    currentPool() = nullptr;
}

} // namespace orlune
