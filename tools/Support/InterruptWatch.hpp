#pragma once

#include "tools/Support/InterruptSignals.hpp"

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace orlune::tools {

// A thread that waits for the interrupt signals (which main has blocked everywhere else, see
// InterruptSignals::block): on the first it calls `onInterrupt` and ends. Between its short
// waits it calls `between`, when given, for a tool that watches more than the signals. Both
// run on the watch thread. The thread is stopped and joined when the watch goes.
class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void()> onInterrupt, std::function<void()> between = {})
        : thread_([this, onInterrupt = std::move(onInterrupt), between = std::move(between)] {
            watch(onInterrupt, between);
        }) {}
    ~InterruptWatch() {
        done_ = true;
        thread_.join();
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool interrupted() const { return interrupted_; }

private:
    void watch(const std::function<void()>& onInterrupt, const std::function<void()>& between) {
        while (!done_) {
            if (InterruptSignals::awaitBriefly()) {
                interrupted_ = true;
                onInterrupt();
                return;
            }
            if (between) {
                between();
            }
        }
    }

    std::atomic<bool> done_{false};
    std::atomic<bool> interrupted_{false};
    std::thread thread_;
};

} // namespace orlune::tools
