#pragma once

#include "Core/Async/Detail/AsyncLog.hpp"
#include "Core/Async/Detail/Outcome.hpp"
#include "Core/Async/Detail/WakeGate.hpp"

#include <functional>
#include <memory>
#include <mutex>

namespace orlune::detail {

// Shared by a Completion and its CompletionSource. Thread-safe.
template <class T>
class CompletionState {
public:
    // First of resolve/fail/cancel wins; returns whether this call did.
    template <class... U>
    bool resolve(U&&... value) {
        std::unique_lock lock(mutex_);
        if (settled()) {
            return false;
        }
        outcome_.setValue(std::forward<U>(value)...);
        return wakeWaiter(lock);
    }
    bool fail(std::exception_ptr error) {
        std::unique_lock lock(mutex_);
        if (settled()) {
            return false;
        }
        outcome_.setError(error);
        return wakeWaiter(lock);
    }
    // The awaiting task was cancelled: run the on-cancel callback, then end the wait.
    void cancel() {
        std::function<void()> onCancel;
        std::shared_ptr<WakeGate> waiter;
        {
            std::lock_guard lock(mutex_);
            if (settled()) {
                return;
            }
            cancelled_ = true;
            onCancel = std::move(onCancel_);
            onCancel_ = nullptr;
            waiter = std::move(waiter_);
        }
        if (onCancel) {
            // Runs inside the canceller's stop callback, where an escaping error terminates.
            try {
                onCancel();
            } catch (...) {
                reportHandlerFailure("an onCancel", std::current_exception());
            }
        }
        if (waiter) {
            waiter->wake();
        }
    }
    void setOnCancel(std::function<void()> fn) {
        std::lock_guard lock(mutex_);
        if (!settled()) {
            onCancel_ = std::move(fn);
        }
    }
    // False when settled already (no suspension), else registers the waiter.
    bool addWaiter(std::shared_ptr<WakeGate> gate) {
        std::lock_guard lock(mutex_);
        if (settled()) {
            return false;
        }
        waiter_ = std::move(gate);
        return true;
    }
    bool isCancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    // After the wait: the value, the error rethrown, or nullopt-like cancellation (caller throws).
    T take() {
        std::lock_guard lock(mutex_);
        return outcome_.take();
    }

private:
    bool settled() const { return cancelled_ || outcome_.ready(); }
    bool wakeWaiter(std::unique_lock<std::mutex>& lock) {
        std::shared_ptr<WakeGate> waiter = std::move(waiter_);
        onCancel_ = nullptr;
        lock.unlock();
        if (waiter) {
            waiter->wake();
        }
        return true;
    }

    mutable std::mutex mutex_;
    Outcome<T> outcome_;
    bool cancelled_ = false;
    std::function<void()> onCancel_;
    std::shared_ptr<WakeGate> waiter_;
};

} // namespace orlune::detail
