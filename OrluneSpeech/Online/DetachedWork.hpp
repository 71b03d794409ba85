#pragma once

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace orlune {

// Throws Cancelled once `stop` was requested: the cancellation check of blocking work that runs
// outside any task.
inline void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw Cancelled();
    }
}

namespace detail {

template <class T>
struct DetachedJob {
    std::stop_source stop;
    std::optional<T> value;
    std::exception_ptr error;
    CompletionSource<void> done;
};

template <class T>
Task<void> awaitDetachedJob(std::shared_ptr<DetachedJob<T>> job) {
    co_await job->done.completion();
}

} // namespace detail

// Runs blocking `work` (file reading, decoding, writing) on a thread of its own, so the awaiting
// task's executor stays free, and returns what `work` returned or rethrows what it threw.
// Cancelling the awaiting task requests stop on the token `work` is given; the await still
// lasts until `work` has returned, so nothing it does (a file written, a folder removed)
// happens after the await. The outcome is delivered even when the caller was cancelled
// meanwhile: the caller checks, and cleans up what a late success made.
template <class T>
Task<T> runDetached(std::function<T(std::stop_token)> work) {
    static_assert(!std::is_void_v<T>);
    auto job = std::make_shared<detail::DetachedJob<T>>();
    std::thread([job, work = std::move(work)]() mutable {
        try {
            job->value.emplace(work(job->stop.get_token()));
        } catch (...) {
            job->error = std::current_exception();
        }
        // Let go of what the work captured before answering.
        work = nullptr;
        job->done.resolve();
    }).detach();
    const std::stop_callback onCancel(currentStopToken(), [job] { job->stop.request_stop(); });
    // The waiter has a cancellation of its own, so it lasts until the thread has answered.
    Handle<void> waiter = spawn(currentExecutor(), detail::awaitDetachedJob(job));
    co_await waiter;
    if (job->error) {
        std::rethrow_exception(job->error);
    }
    co_return std::move(*job->value);
}

} // namespace orlune
