#pragma once

// Task<T> is the return type of every asynchronous operation.
//
// Writing a service method (the service is held by std::shared_ptr):
//
//     Task<Dictation> DictationService::load(Uuid id) {       // not a coroutine: takes the
//         return load(shared_from_this(), id);                // strong reference right away
//     }
//     Task<Dictation> DictationService::load(std::shared_ptr<DictationService> self, Uuid id) {
//         auto rows = co_await self->store_->fetch(id);        // awaiting another Task
//         co_await sleepFor(std::chrono::seconds(2));          // throws Cancelled if cancelled
//         co_return rows.front();
//     }
//
// A Task is lazy: nothing runs until it is awaited, or handed to spawn(executor, task), which
// returns a Handle (cancel(), done(), co_await for the value).
//
// Where code resumes: on the executor the task runs on, which it inherits from whoever awaits
// it (or is given by spawn). After any co_await — another task, a sleep, a Completion resolved on
// a foreign thread, a Handle finished elsewhere — the code continues on that same executor, always
// by a post, never inline on someone else's thread. Only `co_await switchTo(other)` moves the task;
// its awaiter still resumes on its own executor when the task finishes.
//
// Cancellation is cooperative. Handle::cancel() requests stop on the task's std::stop_token.
// Every Task it awaits shares that token; a Child<T> or a raceFirst entrant gets a token linked
// to it. So a sleep, a Stream::next() or a Completion deep in the call chain wakes up: sleepFor and
// Completion throw Cancelled, Stream::next() ends the stream (nullopt). Long loops call
// checkCancellation() or test isCancelled(). Catching Cancelled to clean up is fine; rethrow it.
//
// Lifetimes, so that no task outlives what it captured:
// - Parameters are copied (or moved) into the task; a reference or a raw pointer parameter, and
//   `this`, are not kept alive. A Task is lazy, so `shared_from_this()` inside the body runs only
//   when the task starts, possibly after the owner let go: take the strong reference in a plain
//   (non-coroutine) method and pass it as a parameter, as above. A loop that should end when its
//   owner goes away takes a std::weak_ptr parameter and re-locks it after every co_await (it
//   stops when lock() fails); never hold the locked pointer across a long wait.
// - Never make a capturing lambda a coroutine: its captures live in the lambda object, which is
//   usually gone by the first suspension. Pass what it needs as parameters instead.
// - An executor outlives every task that runs on it.
// - A Handle does not own the work: dropping it leaves the task running. Keep it to cancel.
//
// Two GCC 12 faults to code around (both crash at run time, silently at compile time):
// - An aggregate initialised inside a co_await expression is destroyed twice. Never write
//   `co_await save(Record{...})` or `co_await Awaiter{...}`; name the value first
//   (`Record r{...}; co_await save(r);`) or give the type a constructor.
// - A co_await inside an if condition whose branch co_returns, e.g.
//   `if (!co_await ready()) co_return;`, jumps to garbage. Await into a named value first:
//   `const bool ok = co_await ready(); if (!ok) co_return;`. The declaration form
//   `while (auto v = co_await stream.next())` is fine.

#include "Core/Async/Detail/ChildGroup.hpp"
#include "Core/Async/Detail/Outcome.hpp"
#include "Core/Async/Detail/PromiseBase.hpp"

#include <coroutine>
#include <exception>
#include <stdexcept>
#include <utility>

namespace orlune {

template <class T = void>
class Task;

namespace detail {

template <class T>
struct TaskPromise;

template <class Derived, class T>
struct TaskPromiseResult {
    template <class U = T>
    void return_value(U&& value) {
        static_cast<Derived*>(this)->outcome.setValue(std::forward<U>(value));
    }
};

template <class Derived>
struct TaskPromiseResult<Derived, void> {
    void return_void() noexcept { static_cast<Derived*>(this)->outcome.setValue(); }
};

template <class T>
struct TaskPromise : PromiseBase, TaskPromiseResult<TaskPromise<T>, T> {
    Outcome<T> outcome;
    std::coroutine_handle<> continuation;
    Executor* continuationExecutor = nullptr;

    struct InitialAwaiter {
        TaskPromise* promise;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept { currentPromise() = promise; }
    };

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<TaskPromise> h) const noexcept {
            TaskPromise& p = h.promise();
            const std::coroutine_handle<> continuation = p.continuation;
            Executor* executor = p.continuationExecutor;
            // Posting (not transferring) keeps the stack flat and the awaiter on its executor.
            auto resumeAwaiter = [continuation, executor] { resumeOn(*executor, continuation); };
            if (p.children && p.children->deferUntilEmpty(resumeAwaiter)) {
                return;
            }
            resumeAwaiter();
        }
        void await_resume() const noexcept {}
    };

    Task<T> get_return_object() noexcept;
    InitialAwaiter initial_suspend() noexcept { return {this}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { outcome.setError(std::current_exception()); }
};

} // namespace detail

// A lazy coroutine producing a T (or throwing). Move-only; await it once with
// `co_await std::move(task)` (or directly, `co_await makeTask()`), or hand it to spawn().
// Destroying a task that was never started destroys it without running it.
template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using value_type = T;

    Task(Task&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    // True until the task has been awaited or moved from.
    bool valid() const noexcept { return static_cast<bool>(handle_); }

    struct Awaiter {
        std::coroutine_handle<promise_type> handle;

        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            detail::PromiseBase& pp = parent.promise();
            promise_type& cp = handle.promise();
            cp.executor = pp.executor;
            cp.stopToken = pp.stopToken;
            cp.continuation = parent;
            cp.continuationExecutor = pp.executor;
            return handle;
        }
        T await_resume() { return handle.promise().outcome.take(); }
    };

    // Starts the task on the awaiting coroutine's executor with its stop token.
    Awaiter operator co_await() && {
        if (!handle_) {
            throw std::logic_error("awaiting an empty Task");
        }
        return Awaiter{handle_};
    }

private:
    friend struct detail::TaskPromise<T>;
    explicit Task(std::coroutine_handle<promise_type> h) noexcept
        : handle_(h) {}
    void reset() noexcept {
        if (handle_) {
            handle_.destroy();
            handle_ = nullptr;
        }
    }

    std::coroutine_handle<promise_type> handle_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}
} // namespace detail

// The executor of the task running on this thread. Throws std::logic_error outside a task.
inline Executor& currentExecutor() {
    detail::PromiseBase* p = detail::currentPromise();
    if (p == nullptr || p->executor == nullptr) {
        throw std::logic_error("not inside a task");
    }
    return *p->executor;
}

} // namespace orlune
