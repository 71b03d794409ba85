#pragma once

#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/Task.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace orlune::testsupport {

namespace detail {
inline void tick(RunLoopExecutor& loop, std::shared_ptr<std::atomic<bool>> done) {
    if (!done->load()) {
        loop.postAt(loop.now() + std::chrono::milliseconds(5), [&loop, done] { tick(loop, done); });
    }
}
} // namespace detail

// Runs `loop` until `condition` holds, looking every few milliseconds, for what the real
// engines' and services' threads make true without posting to the loop.
inline void runLoopUntil(RunLoopExecutor& loop, const std::function<bool()>& condition) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    detail::tick(loop, done);
    loop.runUntil(condition);
    done->store(true);
}

// The speech permission of this platform, where recognition needs none.
inline Task<bool> speechAllowed() {
    co_return true;
}

} // namespace orlune::testsupport
