/*
 * Runs sleeping tasks on real executors against the real clock. The first test measures a short
 * sleep and then cancels an hour-long one from a second task on the same loop. The second puts a
 * napping task beside one that keeps awaiting, on a RunLoopExecutor and on a one-thread pool, and
 * bounds how late the nap may end. A shared atomic flag tells the spinner that the nap is over.
 */
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Async/ThreadPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// Tests on the real clock, each with generous bounds: a 50 ms sleep and a cancellation that cuts
// a long one short, and a due timer beside work that never stops posting.
TEST(RunLoopTests, ARealSleepAndACancellation) {
    auto nap = []() -> Task<ContinuousClock::duration> {
        const auto start = ContinuousClock::now();
        co_await sleepFor(50ms);
        co_return ContinuousClock::now() - start;
    };
    const auto slept = runBlocking(nap());
    EXPECT_GE(slept, 50ms);

    RunLoopExecutor loop;
    auto longSleep = []() -> Task<void> { co_await sleepFor(1h); };
    auto canceller = [](Handle<void> victim) -> Task<void> {
        co_await sleepFor(50ms);
        victim.cancel();
        try {
            // Awaiting a cancelled task rethrows Cancelled; catching it lets the canceller itself
            // end normally, and only after the victim has ended.
            co_await victim;
        } catch (const Cancelled&) {
        }
    };
    const auto start = ContinuousClock::now();
    Handle<void> victim = spawn(loop, longSleep());
    Handle<void> done = spawn(loop, canceller(victim));
    loop.runUntil([&] { return done.done(); });
    EXPECT_GE(ContinuousClock::now() - start, 50ms);
    // Far below the hour the victim asked for, so the loop cannot have waited the sleep out.
    EXPECT_LT(ContinuousClock::now() - start, 1h);
    ASSERT_TRUE(victim.done());
    EXPECT_THROW(victim.get(), Cancelled);
}

Task<void> nothing() {
    co_return;
}

// Keeps its executor's ready queue full with quick awaits until the nap ends (or 2 s passed).
Task<void> spinBeside(std::shared_ptr<std::atomic<bool>> napped) {
    // Bounds a failing run: if the nap is starved, the spinner gives up after 2 s and the test
    // reports a long nap instead of hanging.
    const auto limit = ContinuousClock::now() + 2s;
    while (!napped->load() && ContinuousClock::now() < limit) {
        co_await nothing();
    }
}

Task<ContinuousClock::duration> nap(std::shared_ptr<std::atomic<bool>> napped) {
    // Taken inside the body, so the result covers the 10 ms sleep plus any delay before the
    // executor resumes the task.
    const auto start = ContinuousClock::now();
    co_await sleepFor(10ms);
    napped->store(true);
    co_return ContinuousClock::now() - start;
}

struct FairnessRig {
    const char* name;
    // Runs both tasks on a fresh executor and returns how long the nap took.
    std::function<ContinuousClock::duration(Task<ContinuousClock::duration>, Task<void>)> run;
};

TEST(RunLoopTests, ADueTimerIsNotStarvedByAYieldingLoop) {
    const std::vector<FairnessRig> rigs = {
        {"RunLoopExecutor",
         [](Task<ContinuousClock::duration> napper, Task<void> spinner) {
             RunLoopExecutor loop;
             Handle<ContinuousClock::duration> n = spawn(loop, std::move(napper));
             Handle<void> s = spawn(loop, std::move(spinner));
             loop.runUntil([&] { return n.done() && s.done(); });
             return n.get();
         }},
        {"ThreadPool(1)",
         [](Task<ContinuousClock::duration> napper, Task<void> spinner) {
             ThreadPool pool(1);
             Handle<ContinuousClock::duration> n = spawn(pool, std::move(napper));
             Handle<void> s = spawn(pool, std::move(spinner));
             // The pool works on its own thread, so the test thread just polls. Both tasks must
             // end before the pool leaves the scope.
             while (!n.done() || !s.done()) {
                 std::this_thread::yield();
             }
             return n.get();
         }},
    };
    for (const FairnessRig& rig : rigs) {
        // Fresh for each rig, as a flag left true would stop the next spinner at once. Both
        // coroutines hold a share of it.
        auto napped = std::make_shared<std::atomic<bool>>(false);
        const auto took = rig.run(nap(napped), spinBeside(napped));
        EXPECT_GE(took, 10ms) << rig.name;
        // A starved nap would last about 2 s, until the spinner's limit, so 200 ms separates the
        // two outcomes with room for a slow machine.
        EXPECT_LT(took, 200ms) << rig.name;
    }
}

} // namespace
} // namespace orlune
