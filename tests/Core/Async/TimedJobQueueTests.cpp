#include "Core/Async/Detail/TimedJobQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orlune::detail {
namespace {

using namespace std::chrono_literals;

// A far timer costs no periodic wake-up: its taker sleeps until it is due (up to the longest
// single wait, against a wall clock set back), not a second at a time.
TEST(TimedJobQueue, ATakerSleepsUntilItsTimerIsDue) {
    struct Row {
        ContinuousClock::duration untilDue;
        std::chrono::nanoseconds wait;
    };
    const std::vector<Row> rows{
        {-5s, 0ns}, {0s, 0ns}, {10ms, 10ms}, {30s, 30s}, {1h, TimedJobQueue::kLongestWait},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TimedJobQueue::timerWait(row.untilDue), row.wait)
            << std::chrono::duration_cast<std::chrono::milliseconds>(row.untilDue).count() << " ms";
    }
}

// With several takers, jobs and a due timer still all run although only one of them waits for
// the timer.
TEST(TimedJobQueue, ManyTakersRunJobsAndTimersWithOneWaitingForTheTimer) {
    TimedJobQueue queue;
    std::atomic<int> ran{0};
    std::vector<std::thread> takers;
    for (int i = 0; i < 6; ++i) {
        takers.emplace_back([&queue] {
            while (auto job = queue.take()) {
                (*job)();
            }
        });
    }
    // A far timer first, so a taker is already waiting for one when the near ones come.
    queue.postAt(ContinuousClock::now() + 1h, [&ran] { ran += 100; });
    for (int i = 0; i < 3; ++i) {
        queue.postAt(ContinuousClock::now() + std::chrono::milliseconds(5 * i), [&ran] { ++ran; });
        queue.post([&ran] { ++ran; });
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ran.load() < 6 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(ran.load(), 6);
    EXPECT_EQ(queue.close(), 1u);
    for (std::thread& taker : takers) {
        taker.join();
    }
}

} // namespace
} // namespace orlune::detail
