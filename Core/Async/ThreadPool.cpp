#include "Core/Async/ThreadPool.hpp"

#include <algorithm>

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
    queue_.close();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void ThreadPool::post(Job job) {
    queue_.post(std::move(job));
}

void ThreadPool::postAt(TimePoint when, Job job) {
    queue_.postAt(when, std::move(job));
}

Executor::TimePoint ThreadPool::now() const {
    return ContinuousClock::now();
}

bool ThreadPool::isCurrent() const {
    return currentPool() == this;
}

void ThreadPool::work() {
    currentPool() = this;
    while (auto job = queue_.take()) {
        (*job)();
    }
    currentPool() = nullptr;
}

} // namespace orlune
