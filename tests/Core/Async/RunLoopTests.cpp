#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/Task.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// The one test on the real clock: a 50 ms sleep, and a cancellation that cuts a long one short.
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
            co_await victim;
        } catch (const Cancelled&) {
        }
    };
    const auto start = ContinuousClock::now();
    Handle<void> victim = spawn(loop, longSleep());
    Handle<void> done = spawn(loop, canceller(victim));
    loop.runUntil([&] { return done.done(); });
    EXPECT_GE(ContinuousClock::now() - start, 50ms);
    EXPECT_LT(ContinuousClock::now() - start, 1h);
    ASSERT_TRUE(victim.done());
    EXPECT_THROW(victim.get(), Cancelled);
}

} // namespace
} // namespace orlune
