#pragma once

#include "Core/Async/Completion.hpp"
#include "Core/Async/Detail/CompletionState.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace orlune {

// What a Completion fails with when every copy of its source was dropped unresolved.
class BrokenCompletion : public std::runtime_error {
public:
    BrokenCompletion()
        : std::runtime_error("the operation ended without a result") {}
};

// Bridges a callback API (libcurl, libpulse, a worker thread) to a task:
//
//     CompletionSource<Bytes> source;
//     source.onCancel([transfer] { transfer->abort(); });
//     transfer->start([source](Bytes b) { source.resolve(std::move(b)); });
//     Bytes body = co_await source.completion();
//
// Copyable; all copies share one result. resolve/fail are thread-safe and take effect once: the
// first of resolve, fail and the awaiting task's cancellation wins, later calls return false.
// When the last copy is destroyed unresolved, the completion fails with BrokenCompletion. A copy
// captured by a callback that is never called keeps it from failing so, for as long as the
// callback is kept; a copy captured by this source's own onCancel keeps it (and the callback)
// until a result or a cancellation comes. Such callbacks wait forever unless dropped when the
// work they stand for ends.
template <class T = void>
class CompletionSource {
public:
    CompletionSource()
        : state_(std::make_shared<detail::CompletionState<T>>())
        , guard_(std::make_shared<Guard>(state_)) {}

    // The awaitable side; call once.
    Completion<T> completion() const { return Completion<T>(state_); }

    template <class... U>
    bool resolve(U&&... value) const {
        return state_->resolve(std::forward<U>(value)...);
    }
    bool fail(std::exception_ptr error) const { return state_->fail(error); }
    // Runs `fn` once, on the thread that cancels the awaiting task, unless the completion was
    // settled before. Set it before awaiting. An exception it throws is logged and goes no
    // further; the await still throws Cancelled.
    void onCancel(std::function<void()> fn) const { state_->setOnCancel(std::move(fn)); }

private:
    struct Guard {
        explicit Guard(std::shared_ptr<detail::CompletionState<T>> s)
            : state(std::move(s)) {}
        ~Guard() { state->fail(std::make_exception_ptr(BrokenCompletion())); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        std::shared_ptr<detail::CompletionState<T>> state;
    };

    std::shared_ptr<detail::CompletionState<T>> state_;
    std::shared_ptr<Guard> guard_;
};

} // namespace orlune
