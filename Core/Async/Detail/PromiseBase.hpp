#pragma once

#include "Core/Async/Executor.hpp"

#include <concepts>
#include <coroutine>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace orlune::detail {

class ChildGroup;

// What every coroutine of the runtime knows about itself: the executor it runs on now and the
// stop token it was started with. Awaiters read these through the awaiting handle.
struct PromiseBase {
    Executor* executor = nullptr;
    std::stop_token stopToken;
    // Children started with Child<T>; the task completes only after they have finished.
    std::shared_ptr<ChildGroup> children;

    template <class A>
    auto await_transform(A&& awaitable);
};

// The promise of the coroutine running on this thread (nullptr outside one).
PromiseBase*& currentPromise() noexcept;

// Restores the thread's current promise when a resumed coroutine suspends again.
class ResumeScope {
public:
    ResumeScope() noexcept
        : saved_(currentPromise()) {}
    ~ResumeScope() { currentPromise() = saved_; }
    ResumeScope(const ResumeScope&) = delete;
    ResumeScope& operator=(const ResumeScope&) = delete;

private:
    PromiseBase* saved_;
};

// Resumes `h` by posting to `executor`, never inline.
inline void resumeOn(Executor& executor, std::coroutine_handle<> h) {
    executor.post([h] {
        ResumeScope scope;
        h.resume();
    });
}

template <class P>
concept RuntimePromise = std::derived_from<P, PromiseBase>;

template <class A>
concept HasMemberCoAwait = requires(A&& a) {
    std::forward<A>(a).operator co_await();
};

// Wraps any awaiter so that the coroutine records itself as current when it resumes.
template <class Inner>
struct ContextAwaiter {
    PromiseBase* promise;
    Inner inner;

    bool await_ready() { return inner.await_ready(); }
    template <class P>
    auto await_suspend(std::coroutine_handle<P> h) {
        return inner.await_suspend(h);
    }
    decltype(auto) await_resume() {
        currentPromise() = promise;
        return inner.await_resume();
    }
};

template <class A>
auto PromiseBase::await_transform(A&& awaitable) {
    if constexpr (HasMemberCoAwait<A>) {
        using Inner = decltype(std::forward<A>(awaitable).operator co_await());
        return ContextAwaiter<Inner>{this, std::forward<A>(awaitable).operator co_await()};
    } else {
        return ContextAwaiter<std::remove_reference_t<A>&>{this, awaitable};
    }
}

} // namespace orlune::detail
