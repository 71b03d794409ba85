#pragma once

#include "Core/Async/Detail/AsyncLog.hpp"
#include "Core/Async/Detail/Outcome.hpp"
#include "Core/Async/Detail/PromiseBase.hpp"
#include "Core/Async/Task.hpp"

#include <atomic>
#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace orlune {

namespace detail {

// Shared by a running spawned task and every copy of its Handle.
template <class T>
class HandleState {
public:
    struct Waiter {
        Executor* executor;
        std::coroutine_handle<> handle;
    };

    // `parent` (may be empty) cancels this task too when it is cancelled. `role` names the
    // task in the log line for an error no one read.
    HandleState(std::stop_token parent, std::function<void()> onDone, std::string_view role)
        : onDone_(std::move(onDone))
        , role_(role) {
        if (parent.stop_possible()) {
            link_.emplace(std::move(parent), Linker{&source_});
        }
    }
    HandleState(const HandleState&) = delete;
    HandleState& operator=(const HandleState&) = delete;
    // The last holder (a Handle, a Child, the finished task) lets go: an error that nobody
    // awaited or read would vanish here, so it is logged.
    ~HandleState() {
        if (unobservedError_) {
            reportUnobservedError(role_, unobservedError_);
        }
    }

    std::stop_token token() const noexcept { return source_.get_token(); }
    void cancel() noexcept { source_.request_stop(); }
    bool done() const noexcept { return done_.load(std::memory_order_acquire); }

    template <class... U>
    void complete(U&&... value) {
        std::lock_guard lock(mutex_);
        outcome_.setValue(std::forward<U>(value)...);
    }
    void fail(std::exception_ptr error) noexcept {
        std::lock_guard lock(mutex_);
        outcome_.setError(error);
        unobservedError_ = error;
    }
    // Runs onDone, then publishes the outcome and resumes every awaiter on its own executor;
    // whoever sees done() can rely on onDone having run.
    void finish() {
        if (onDone_) {
            std::function<void()> onDone = std::move(onDone_);
            onDone();
        }
        std::vector<Waiter> waiters;
        {
            std::lock_guard lock(mutex_);
            done_.store(true, std::memory_order_release);
            waiters.swap(waiters_);
        }
        for (const Waiter& w : waiters) {
            resumeOn(*w.executor, w.handle);
        }
    }

    // False when already done (resume at once), else registers the awaiter.
    bool addWaiter(Executor& executor, std::coroutine_handle<> h) {
        std::lock_guard lock(mutex_);
        if (done_.load(std::memory_order_relaxed)) {
            return false;
        }
        waiters_.push_back({&executor, h});
        return true;
    }

    T get() const {
        std::lock_guard lock(mutex_);
        requireDone();
        unobservedError_ = nullptr;
        return outcome_.get();
    }
    T take() {
        std::lock_guard lock(mutex_);
        requireDone();
        unobservedError_ = nullptr;
        return outcome_.take();
    }

private:
    void requireDone() const {
        if (!done_.load(std::memory_order_relaxed)) {
            throw std::logic_error("the task has not finished");
        }
    }

    struct Linker {
        std::stop_source* source;
        void operator()() const noexcept { source->request_stop(); }
    };

    mutable std::mutex mutex_;
    Outcome<T> outcome_;
    std::vector<Waiter> waiters_;
    std::atomic<bool> done_{false};
    std::stop_source source_;
    std::optional<std::stop_callback<Linker>> link_;
    std::function<void()> onDone_;
    std::string_view role_;
    mutable std::exception_ptr unobservedError_; // the error until someone reads the outcome
};

// The detached coroutine that runs a spawned task and reports to its HandleState.
struct RootCoroutine {
    struct promise_type : PromiseBase {
        RootCoroutine get_return_object() noexcept {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

template <class T>
RootCoroutine runRoot(std::shared_ptr<HandleState<T>> state, Task<T> task) {
    {
        // The task's frame, and with it its parameters, ends with this block: before finish()
        // lets anyone (an awaiter, a parent, a thread polling done()) see the task end.
        Task<T> running = std::move(task);
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                state->complete();
            } else {
                state->complete(co_await std::move(running));
            }
        } catch (...) {
            state->fail(std::current_exception());
        }
    }
    state->finish();
}

template <class T>
class HandleAccess;

} // namespace detail

// The caller's side of a spawned task: cancel it, ask whether it finished, await its value.
// Copyable; every copy refers to the same task. Dropping every Handle does not cancel the task;
// an error that no copy ever read (by get(), take() or an await) is logged once the task has
// ended and the last copy is gone (a cancellation is not).
// An empty (default) Handle refers to no task: done() is true and cancel() does nothing.
template <class T = void>
class Handle {
public:
    Handle() = default;

    bool valid() const noexcept { return static_cast<bool>(state_); }
    // Requests cancellation; idempotent, thread-safe. The task stops at its next check.
    void cancel() const noexcept {
        if (state_) {
            state_->cancel();
        }
    }
    // True once the task has produced its value or error. Thread-safe.
    bool done() const noexcept { return !state_ || state_->done(); }
    // The value, or the task's exception rethrown. Throws std::logic_error before done().
    T get() const requires(std::is_void_v<T> || std::copy_constructible<T>) {
        if (!state_) {
            throw std::logic_error("empty Handle");
        }
        return state_->get();
    }
    // Moves the value out (for a move-only T with a single consumer, e.g. runBlocking); later
    // calls see the moved-from value. Throws as get().
    T take() const {
        if (!state_) {
            throw std::logic_error("empty Handle");
        }
        return state_->take();
    }

    struct Awaiter {
        std::shared_ptr<detail::HandleState<T>> state;

        bool await_ready() const noexcept { return state->done(); }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> h) {
            return state->addWaiter(*h.promise().executor, h);
        }
        T await_resume() const { return state->get(); }
    };

    // Waits for the task and resumes on the awaiter's executor. Cancelling the awaiter neither
    // cancels the task nor ends the wait. Any number of tasks may await one Handle; each gets a
    // copy.
    Awaiter operator co_await() const requires(std::is_void_v<T> || std::copy_constructible<T>) {
        if (!state_) {
            throw std::logic_error("awaiting an empty Handle");
        }
        return Awaiter{state_};
    }

private:
    friend class detail::HandleAccess<T>;
    explicit Handle(std::shared_ptr<detail::HandleState<T>> s)
        : state_(std::move(s)) {}
    std::shared_ptr<detail::HandleState<T>> state_;
};

namespace detail {

template <class T>
class HandleAccess {
public:
    static Handle<T> make(std::shared_ptr<HandleState<T>> s) { return Handle<T>(std::move(s)); }
};

// Starts `task` on `executor` with a token linked to `parent`; `onDone` runs after it finished.
// `role` (a literal) names the task in the log line for an error no one read.
template <class T>
Handle<T> spawnLinked(Executor& executor, Task<T> task, std::stop_token parent,
                      std::function<void()> onDone = {}, std::string_view role = "a spawned task") {
    auto state = std::make_shared<HandleState<T>>(std::move(parent), std::move(onDone), role);
    RootCoroutine root = runRoot<T>(state, std::move(task));
    root.handle.promise().executor = &executor;
    root.handle.promise().stopToken = state->token();
    resumeOn(executor, root.handle);
    return HandleAccess<T>::make(std::move(state));
}

} // namespace detail

// Starts `task` on `executor` (it begins in a posted job, never inline) with its own
// cancellation. Thread-safe.
template <class T>
Handle<T> spawn(Executor& executor, Task<T> task) {
    return detail::spawnLinked(executor, std::move(task), std::stop_token());
}

} // namespace orlune
