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
// - A task's parameters are destroyed before anyone can see it end: before done() is true,
//   before its awaiters resume, before a Child's parent resumes or completes, before raceFirst
//   returns. Whoever sees the end may free what they pointed into.
// - A Task is awaited once: the await takes it (valid() is false after) and a second await
//   throws std::logic_error. To share a result, spawn it and await the Handle, or use a Child.
// - Never make a capturing lambda a coroutine: its captures live in the lambda object, which is
//   usually gone by the first suspension. Pass what it needs as parameters instead.
// - An executor outlives every task that runs on it and everyone who may still post to it;
//   posting into a destroyed executor is undefined. An owner that cannot be sure the last
//   foreign thread has stopped posting calls shutdown() first (ThreadPool, RunLoopExecutor):
//   later posts are refused and what is still queued is cancelled, never run.
// - A Handle does not own the work: dropping it leaves the task running. Keep it to cancel.
//
// What else a service author must know:
// - Cancellation does not wake a Handle await or a SerialQueue wait: the awaiter waits until
//   that work ends, so cancel the work too if the wait should end. A SerialQueue operation that
//   runs another operation on its own queue waits for itself and deadlocks for good.
// - A Child moved out of its scope (into a member or a container) is not cancelled when the
//   scope ends, and its parent still completes only after it: the parent is held until the
//   child ends by itself.
// - A CompletionSource or Continuation captured by a callback counts as a live copy: while a
//   callback that is never called is kept, the awaiter never gets BrokenCompletion and the
//   stream never finishes. Drop such callbacks when the work they stand for ends.
// - An error of a spawned task or a Child that no one awaits or reads is logged (category
//   "async", with its what()) when its last Handle goes, and is otherwise lost. Cancellation is
//   not logged.
// - An exception thrown by an onCancel or onTermination handler is logged and goes no further;
//   the cancellation or the end of the stream proceeds.
// - Observable delivers from one set() at a time, in order; a Subscription's cancel() waits
//   for its callback running on another thread, so never cancel while holding a lock that the
//   callback takes.
//
// Three forms GCC 12 miscompiles: they compile silently and at run time crash (SIGILL),
// double-free or leave the task never finishing. Never write any of them; name the value
// first. Each is stated so that it can be found in the source text alone.
// 1. A co_await anywhere in the condition of an `if`, including the declaration and the
//    init-statement forms: `if (!co_await ready()) co_return;`, `if (co_await ok() && x)`,
//    `if (auto v = co_await find(); v)`. Every awaited Task is a class-type temporary, and any
//    class-type temporary in the awaited operand of an if condition can break the task,
//    whatever the branch does. Write `const bool ok = co_await ready(); if (!ok) co_return;`.
// 2. A braced initialiser inside a co_await operand, `T{...}` or a bare `{...}` argument (a
//    lambda's body is not one): `co_await save(Record{...})`, `co_await Awaiter{...}`,
//    `co_await send({a, b})`. An aggregate initialised there is destroyed twice. Write
//    `Record r{...}; co_await save(r);`, or give the type a constructor (a parenthesised
//    aggregate initialisation `Record(a, b)` has the same fault and cannot be told apart
//    without types, so give such types a constructor).
// 3. A conditional operator `?:` inside a co_await operand: `co_await (cached ? fromCache() :
//    fetch())`, `co_await open(f ? std::string("a") : std::string("b"))`. The class
//    temporaries it builds are destroyed twice. Which arms build class temporaries cannot be
//    seen from the text, so no `?:` may appear in a co_await operand at all. Write
//    `Task<Page> page = cached ? fromCache() : fetch(); co_await std::move(page);`.
// A `while` condition is none of these: `while (auto v = co_await stream.next())` is the way
// to read a stream.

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

    // True until the task has been awaited, handed to spawn() or moved from.
    bool valid() const noexcept { return static_cast<bool>(handle_); }

    // Owns the started task's frame from the await on, and destroys it (and with it the task's
    // parameters) when the awaiting expression ends.
    struct Awaiter {
        explicit Awaiter(std::coroutine_handle<promise_type> h) noexcept
            : handle(h) {}
        Awaiter(Awaiter&& other) noexcept
            : handle(std::exchange(other.handle, nullptr)) {}
        Awaiter& operator=(Awaiter&&) = delete;
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter() {
            // Exchanged first, so that even a second destruction of this object does no harm.
            if (const auto h = std::exchange(handle, nullptr)) {
                h.destroy();
            }
        }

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

    // Starts the task on the awaiting coroutine's executor with its stop token. The task is
    // spent from here on (valid() is false); awaiting it again throws std::logic_error.
    Awaiter operator co_await() && {
        if (!handle_) {
            throw std::logic_error("awaiting an empty Task");
        }
        return Awaiter(std::exchange(handle_, nullptr));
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
