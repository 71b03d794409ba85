#pragma once

#include <functional>
#include <utility>

namespace orlune {

// Ends an observation when destroyed (or on cancel()). Move-only; idempotent. Once cancel()
// has returned, the observer is not running and is never called again: for an Observable it
// waits for a callback running on another thread (so never cancel while holding a lock that
// callback takes) and returns at once from inside a callback.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept
        : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto fn = std::exchange(cancel_, nullptr)) {
            fn();
        }
    }

private:
    std::function<void()> cancel_;
};

} // namespace orlune
