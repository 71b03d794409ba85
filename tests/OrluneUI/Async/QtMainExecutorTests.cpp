#include "Core/Async/Handle.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/Task.hpp"
#include "OrluneUI/Async/QtMainExecutor.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// Runs the Qt event loop until `done` or the guard time passes (a guard, not a timing rule).
template <class F>
bool pumpUntil(F done, std::chrono::milliseconds guard = 5000ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > guard.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(QtMainExecutor, RunsPostedJobsInOrderOnTheGuiThread) {
    QtMainExecutor executor;
    std::vector<int> order;
    bool onGui = true;
    for (int i = 0; i < 5; ++i) {
        executor.post([&, i] {
            order.push_back(i);
            onGui = onGui && executor.isCurrent();
        });
    }
    EXPECT_TRUE(order.empty()) << "posting never runs a job inline";
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onGui);
}

TEST(QtMainExecutor, PostFromAnotherThreadRunsOnTheGuiThread) {
    QtMainExecutor executor;
    std::atomic<bool> ran{false};
    std::atomic<bool> wasCurrentOnWorker{true};
    bool onGui = false;
    std::thread worker([&] {
        wasCurrentOnWorker = executor.isCurrent();
        for (int i = 0; i < 100; ++i) {
            executor.post([&, i] {
                if (i == 99) {
                    onGui = QThread::currentThread() == QCoreApplication::instance()->thread();
                    ran = true;
                }
            });
        }
    });
    worker.join();
    EXPECT_FALSE(wasCurrentOnWorker);
    ASSERT_TRUE(pumpUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onGui);
}

TEST(QtMainExecutor, TimersFireInTimeOrderOnTheContinuousClock) {
    QtMainExecutor executor;
    std::vector<int> order;
    const auto start = executor.now();
    executor.postAt(start + 60ms, [&] { order.push_back(3); });
    executor.postAt(start + 20ms, [&] { order.push_back(1); });
    executor.postAt(start + 40ms, [&] { order.push_back(2); });
    // A time in the past runs as soon as possible.
    executor.postAt(start - 1s, [&] { order.push_back(0); });
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_GE(executor.now() - start, 60ms);
}

TEST(QtMainExecutor, AnEarlierTimerPostedFromAnotherThreadIsNotHeldBackByALaterOne) {
    QtMainExecutor executor;
    bool early = false;
    bool late = false;
    executor.postAt(executor.now() + 10s, [&] { late = true; });
    std::thread worker([&] { executor.postAt(executor.now() + 10ms, [&] { early = true; }); });
    worker.join();
    ASSERT_TRUE(pumpUntil([&] { return early; }));
    EXPECT_FALSE(late);
}

Task<int> sleepThenAnswer(bool* onGui) {
    co_await sleepFor(5ms);
    *onGui = QThread::currentThread() == QCoreApplication::instance()->thread();
    co_return 42;
}

TEST(QtMainExecutor, ATaskSleepsAndResumesOnIt) {
    QtMainExecutor executor;
    bool onGui = false;
    Handle<int> handle = spawn(executor, sleepThenAnswer(&onGui));
    ASSERT_TRUE(pumpUntil([&] { return handle.done(); }));
    EXPECT_EQ(handle.get(), 42);
    EXPECT_TRUE(onGui);
}

TEST(QtMainExecutor, JobsStillQueuedWhenItIsDestroyedAreDropped) {
    bool ran = false;
    {
        QtMainExecutor executor;
        executor.post([&] { ran = true; });
        executor.postAt(executor.now(), [&] { ran = true; });
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace orlune
