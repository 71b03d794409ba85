#pragma once

#include "Core/Async/ManualExecutor.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace orlune::testsupport {

// Waits, in real time, for the real sound server: runs what the player posted to `executor`
// (without moving its virtual clock) until `condition` holds or `timeout` has passed. Returns
// the condition. Generous time-outs only: it waits for a condition, never times a rule.
inline bool pollUntil(ManualExecutor& executor, const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        executor.runUntilIdle();
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace orlune::testsupport
