#pragma once

#include <functional>
#include <mutex>

namespace orlune::detail {

// Counts a task's running children so its completion can wait for the last one. Thread-safe.
class ChildGroup {
public:
    void enter() {
        std::lock_guard lock(mutex_);
        ++outstanding_;
    }
    // Runs the waiting completion, if any, when the last child leaves.
    void leave() {
        std::function<void()> then;
        {
            std::lock_guard lock(mutex_);
            if (--outstanding_ == 0) {
                then = std::move(whenEmpty_);
                whenEmpty_ = nullptr;
            }
        }
        if (then) {
            then();
        }
    }
    // Stores `then` and returns true while children are running; returns false otherwise.
    bool deferUntilEmpty(std::function<void()> then) {
        std::lock_guard lock(mutex_);
        if (outstanding_ == 0) {
            return false;
        }
        whenEmpty_ = std::move(then);
        return true;
    }

private:
    std::mutex mutex_;
    int outstanding_ = 0;
    std::function<void()> whenEmpty_;
};

} // namespace orlune::detail
