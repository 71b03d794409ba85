/*
 * Checks that SerialQueue runs one operation at a time, from start to end, even when the operation
 * suspends midway. Most cases spawn queue.run() tasks on a ManualExecutor, move its clock forward
 * and read the order of events from a Journal. The last one sends callers from a four-thread pool
 * through one queue and counts how many are inside together.
 */
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/SerialQueue.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Async/ThreadPool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

struct Journal {
    std::vector<std::string> entries;
};

Task<int> operation(Journal& journal, std::string name, std::chrono::seconds takes, int result) {
    journal.entries.push_back(name + " start");
    co_await sleepFor(takes);
    journal.entries.push_back(name + " end");
    co_return result;
}

Task<int> failingOperation(Journal& journal) {
    journal.entries.push_back("bad start");
    co_await sleepFor(1s);
    // Thrown after a suspension, so the queue has to move on from an operation that fails midway,
    // not just from one that fails at its start.
    throw std::runtime_error("disk full");
}

class SerialQueueTests : public ::testing::Test {
protected:
    ManualExecutor executor;
    SerialQueue queue;
    Journal journal;
};

TEST_F(SerialQueueTests, OperationsRunWholeAndInSubmissionOrder) {
    Handle<int> a = spawn(executor, queue.run(operation(journal, "a", 3s, 1)));
    Handle<int> b = spawn(executor, queue.run(operation(journal, "b", 1s, 2)));
    Handle<int> c = spawn(executor, queue.run(operation(journal, "c", 0s, 3)));
    // The operations need 3 + 1 + 0 = 4 s one after another, so 10 s is enough for all. Without
    // the queue, "b start" and "c start" would come before "a end".
    executor.advanceBy(10s);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"a start", "a end", "b start", "b end",
                                                         "c start", "c end"}));
    EXPECT_EQ(a.get() + b.get() + c.get(), 6);
}

TEST_F(SerialQueueTests, AFailedOperationFreesTheQueue) {
    Handle<int> bad = spawn(executor, queue.run(failingOperation(journal)));
    Handle<int> next = spawn(executor, queue.run(operation(journal, "next", 1s, 5)));
    // Exactly 1 s for the failing operation and 1 s for the next, which leaves no slack for a
    // queue that stays blocked.
    executor.advanceBy(2s);
    EXPECT_THROW(bad.get(), std::runtime_error);
    EXPECT_EQ(next.get(), 5);
}

TEST_F(SerialQueueTests, AQueuedOperationOfACancelledCallerStillRunsAndSeesIt) {
    auto checking = [](Journal& j) -> Task<int> {
        j.entries.push_back(isCancelled() ? "saw cancellation" : "not cancelled");
        co_return 0;
    };
    Handle<int> first = spawn(executor, queue.run(operation(journal, "a", 1s, 1)));
    Handle<int> second = spawn(executor, queue.run(checking(journal)));
    // Brings "a" to its sleep and the second operation into the queue, so the cancel below reaches
    // one that is waiting and has not started.
    executor.runUntilIdle();
    second.cancel();
    executor.advanceBy(1s);
    EXPECT_EQ(first.get(), 1);
    // The result arrives as usual: cancelling the caller neither removes the queued operation nor
    // turns its value into Cancelled.
    EXPECT_EQ(second.get(), 0);
    EXPECT_EQ(journal.entries.back(), "saw cancellation");
}

TEST_F(SerialQueueTests, TheQueueMayGoAwayWhileOperationsWait) {
    Handle<int> a;
    Handle<int> b;
    {
        SerialQueue shortLived;
        a = spawn(executor, shortLived.run(operation(journal, "a", 1s, 1)));
        b = spawn(executor, shortLived.run(operation(journal, "b", 1s, 2)));
        // At this point "a" is asleep and "b" is waiting, so the queue is destroyed with one
        // operation running and one pending.
        executor.runUntilIdle();
    }
    executor.advanceBy(2s);
    EXPECT_EQ(a.get() + b.get(), 3);
}

TEST(SerialQueueThreadTests, CallersOnManyThreadsNeverOverlap) {
    ThreadPool pool(4);
    SerialQueue queue;
    // A plain int changed from four pool threads: besides exclusion, the queue must make each
    // operation's writes visible to the next.
    int inside = 0; // guarded by the queue alone
    int maxInside = 0;
    auto op = [](int& in, int& most, ThreadPool& p) -> Task<void> {
        const int now = ++in;
        most = std::max(most, now);
        // Gives up the thread while still counted as inside. If the queue let another operation in
        // here, now would reach 2.
        co_await switchTo(p); // suspend mid-operation
        --in;
    };
    std::vector<Handle<void>> handles;
    for (int i = 0; i < 200; ++i) {
        handles.push_back(spawn(pool, queue.run(op(inside, maxInside, pool))));
    }
    // The operations hold references to the locals above, so each one must have ended before the
    // test returns.
    for (const auto& h : handles) {
        while (!h.done()) {
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(maxInside, 1);
    EXPECT_EQ(inside, 0);
}

} // namespace
} // namespace orlune
