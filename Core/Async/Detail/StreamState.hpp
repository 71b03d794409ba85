#pragma once

#include "Core/Async/Detail/AsyncLog.hpp"
#include "Core/Async/Detail/WakeGate.hpp"
#include "Core/Async/StreamBuffering.hpp"

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orlune::detail {

// Shared by a Stream and its Continuations. Thread-safe.
template <class T>
class StreamState {
public:
    explicit StreamState(StreamBuffering buffering)
        : limit_(buffering.limit()) {}

    YieldResult yield(T value) {
        std::shared_ptr<WakeGate> waiter;
        YieldResult result = YieldResult::enqueued;
        {
            std::lock_guard lock(mutex_);
            if (finished_ || terminated_) {
                return YieldResult::terminated;
            }
            if (waiter_) {
                buffer_.push_back(std::move(value));
                waiter = std::move(waiter_);
            } else if (limit_ && *limit_ == 0) {
                return YieldResult::dropped;
            } else {
                if (limit_ && buffer_.size() >= *limit_) {
                    buffer_.pop_front();
                    result = YieldResult::dropped;
                }
                buffer_.push_back(std::move(value));
            }
        }
        if (waiter) {
            waiter->wake();
        }
        return result;
    }

    void finish(std::exception_ptr error) {
        std::shared_ptr<WakeGate> waiter;
        std::function<void(StreamTermination)> handler;
        {
            std::lock_guard lock(mutex_);
            if (finished_ || terminated_) {
                return;
            }
            finished_ = true;
            error_ = error;
            waiter = std::move(waiter_);
            handler = takeHandler();
        }
        if (waiter) {
            waiter->wake();
        }
        report(handler, StreamTermination::finished);
    }

    // The consumer stopped (destroyed, or its task cancelled while waiting). The handler runs
    // before the consumer is woken: a cancel from another thread runs this inside the waiter's
    // stop callback, whose removal on the consumer's executor waits for it, so a handler run
    // after the wake would hold that executor (and deadlock if it needs it).
    void terminate() {
        std::shared_ptr<WakeGate> waiter;
        std::function<void(StreamTermination)> handler;
        {
            std::lock_guard lock(mutex_);
            if (terminated_) {
                return;
            }
            terminated_ = true;
            buffer_.clear();
            waiter = std::move(waiter_);
            if (!finished_) {
                handler = takeHandler();
            }
        }
        report(handler, StreamTermination::cancelled);
        if (waiter) {
            waiter->wake();
        }
    }

    void setOnTermination(std::function<void(StreamTermination)> handler) {
        std::optional<StreamTermination> already;
        {
            std::lock_guard lock(mutex_);
            if (finished_ && !reported_) {
                already = StreamTermination::finished;
            } else if (terminated_ && !reported_) {
                already = StreamTermination::cancelled;
            } else if (!reported_) {
                onTermination_ = std::move(handler);
                return;
            } else {
                return;
            }
            reported_ = true;
        }
        report(handler, *already);
    }

    // False when an element or the end is available now, else registers the consumer.
    bool addWaiter(std::shared_ptr<WakeGate> gate) {
        std::lock_guard lock(mutex_);
        if (!buffer_.empty() || finished_ || terminated_) {
            return false;
        }
        waiter_ = std::move(gate);
        return true;
    }

    // The next element; nullopt at the end; the finishing error is rethrown once.
    std::optional<T> take() {
        std::lock_guard lock(mutex_);
        if (terminated_) {
            return std::nullopt;
        }
        if (!buffer_.empty()) {
            std::optional<T> value(std::move(buffer_.front()));
            buffer_.pop_front();
            return value;
        }
        if (finished_ && error_) {
            std::rethrow_exception(std::exchange(error_, nullptr));
        }
        return std::nullopt;
    }

private:
    // The handler runs in noexcept paths (stop callbacks, destructors): its error is logged.
    static void report(const std::function<void(StreamTermination)>& handler,
                       StreamTermination termination) noexcept {
        if (!handler) {
            return;
        }
        try {
            handler(termination);
        } catch (...) {
            reportHandlerFailure("an onTermination", std::current_exception());
        }
    }

    std::function<void(StreamTermination)> takeHandler() {
        reported_ = static_cast<bool>(onTermination_);
        return std::exchange(onTermination_, nullptr);
    }

    mutable std::mutex mutex_;
    std::optional<std::size_t> limit_;
    std::deque<T> buffer_;
    bool finished_ = false;
    bool terminated_ = false;
    bool reported_ = false;
    std::exception_ptr error_;
    std::shared_ptr<WakeGate> waiter_;
    std::function<void(StreamTermination)> onTermination_;
};

} // namespace orlune::detail
