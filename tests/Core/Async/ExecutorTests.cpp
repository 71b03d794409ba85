#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/Strand.hpp"
#include "Core/Async/ThreadPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

TEST(ManualExecutorTests, RunsNothingUntilDriven) {
    ManualExecutor executor;
    int runs = 0;
    executor.post([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(executor.pendingCount(), 1u);
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    EXPECT_EQ(runs, 1);
}

TEST(ManualExecutorTests, FiresTimersInTimeOrderAtTheirOwnTime) {
    ManualExecutor executor;
    const auto start = executor.now();
    std::vector<std::pair<int, Executor::TimePoint>> fired;
    auto record = [&](int id) { return [&, id] { fired.emplace_back(id, executor.now()); }; };
    executor.postAt(start + 4s, record(4));
    executor.postAt(start + 2s, record(2));
    executor.postAt(start + 2s, record(22)); // same time: posting order
    executor.postAt(start + 8s, record(8));

    executor.runUntilIdle();
    EXPECT_TRUE(fired.empty());

    executor.advanceBy(5s);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::pair(2, start + 2s));
    EXPECT_EQ(fired[1], std::pair(22, start + 2s));
    EXPECT_EQ(fired[2], std::pair(4, start + 4s));
    EXPECT_EQ(executor.now(), start + 5s);
    EXPECT_EQ(executor.nextTimer(), start + 8s);
}

TEST(ManualExecutorTests, TimerPostedByATimerFiresInTheSameAdvance) {
    ManualExecutor executor;
    const auto start = executor.now();
    std::vector<Executor::TimePoint> fired;
    executor.postAt(start + 1s, [&] {
        fired.push_back(executor.now());
        executor.postAt(executor.now() + 1s, [&] { fired.push_back(executor.now()); });
    });
    executor.advanceBy(Duration::seconds(3));
    EXPECT_EQ(fired, (std::vector{start + 1s, start + 2s}));
}

TEST(ManualExecutorTests, IsCurrentOnlyInsideItsJobs) {
    ManualExecutor executor;
    bool inside = false;
    executor.post([&] { inside = executor.isCurrent(); });
    EXPECT_FALSE(executor.isCurrent());
    executor.runUntilIdle();
    EXPECT_TRUE(inside);
}

TEST(ExecutorTests, MainIsSelectedExplicitly) {
    ManualExecutor executor;
    Executor::setMain(nullptr);
    EXPECT_FALSE(Executor::hasMain());
    EXPECT_THROW(Executor::main(), std::logic_error);
    Executor::setMain(&executor);
    EXPECT_EQ(&Executor::main(), &executor);
    Executor::setMain(nullptr);
}

TEST(StrandTests, RunsJobsOneAtATimeInOrderOnAPool) {
    ThreadPool pool(4);
    Strand strand(pool);
    constexpr int kJobs = 500;
    std::vector<int> order;
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    std::promise<void> finished;
    for (int i = 0; i < kJobs; ++i) {
        strand.post([&, i] {
            if (active.fetch_add(1) != 0) {
                overlapped = true;
            }
            EXPECT_TRUE(strand.isCurrent());
            order.push_back(i); // unguarded on purpose: the strand is the guard
            active.fetch_sub(1);
            if (i == kJobs - 1) {
                finished.set_value();
            }
        });
    }
    finished.get_future().wait();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_FALSE(strand.isCurrent());
}

TEST(StrandTests, TimersGoThroughTheUnderlyingClock) {
    ManualExecutor executor;
    Strand strand(executor);
    bool fired = false;
    strand.postAt(strand.now() + 10s, [&] { fired = strand.isCurrent(); });
    executor.advanceBy(9s);
    EXPECT_FALSE(fired);
    executor.advanceBy(1s);
    EXPECT_TRUE(fired);
}

TEST(ThreadPoolTests, RunsJobsOnWorkersAndFiresTimers) {
    ThreadPool pool(2);
    EXPECT_EQ(pool.size(), 2u);
    std::promise<std::pair<bool, std::thread::id>> ran;
    const auto start = pool.now();
    pool.postAt(start + 20ms, [&] {
        ran.set_value({pool.isCurrent(), std::this_thread::get_id()});
    });
    const auto [onPool, thread] = ran.get_future().get();
    EXPECT_TRUE(onPool);
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_GE(pool.now() - start, 20ms);
    EXPECT_FALSE(pool.isCurrent());
}

TEST(RunLoopExecutorTests, RunsPostedJobsOnTheCallingThreadUntilStopped) {
    RunLoopExecutor loop;
    std::vector<int> order;
    std::thread poster([&] {
        loop.post([&] { order.push_back(1); });
        loop.post([&] {
            EXPECT_TRUE(loop.isCurrent());
            order.push_back(2);
        });
        loop.postAt(loop.now() + 10ms, [&] {
            order.push_back(3);
            loop.stop();
        });
    });
    loop.run();
    poster.join();
    EXPECT_EQ(order, (std::vector{1, 2, 3}));
    EXPECT_FALSE(loop.isCurrent());
}

} // namespace
} // namespace orlune
