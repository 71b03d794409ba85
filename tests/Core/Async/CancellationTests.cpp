/*
 * Checks how a cancel request travels from a Handle through nested awaits to the innermost
 * suspended task, and how that task's ending travels back up. A typical test spawns a coroutine on
 * a ManualExecutor, runs it until it parks, cancels, runs again, and then compares the handle's
 * outcome with the events the innermost task recorded. Time is virtual, so a parked sleep that
 * ends without the clock being advanced can only have been ended by the cancellation. The last
 * test inspects the executor afterwards for timers and jobs that stayed behind.
 */
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Child.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/Race.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/Strand.hpp"
#include "Core/Async/Stream.hpp"
#include "Core/Async/Task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// What the innermost task saw, written as it unwinds.
struct Trace {
    std::vector<std::string> events;
};

Task<void> sleepingGrandchild(Trace& trace) {
    try {
        co_await sleepFor(1h);
        trace.events.push_back("woke");
    } catch (const Cancelled&) {
        trace.events.push_back("grandchild cancelled");
        // Rethrown so that Cancelled goes on through each awaiting task to the handle. Swallowed
        // here, it would let the root finish normally and handle.get() would not throw.
        throw;
    }
}

// Unlike the sleeper, this task is not thrown out of its wait: on cancellation next() gives an
// empty optional, the loop ends and the task returns normally. isCancelled() is then what tells a
// cancelled end from an ordinary one.
Task<void> streamWaitingGrandchild(Trace& trace, Stream<int> stream) {
    while (auto value = co_await stream.next()) {
        trace.events.push_back("got " + std::to_string(*value));
    }
    trace.events.push_back(isCancelled() ? "stream ended by cancellation" : "stream ended");
}

// Puts an awaiting frame between the handle and the task that records, so a request that stopped
// at the first level would leave the innermost task waiting.
Task<void> middle(Task<void> grandchild) {
    co_await std::move(grandchild);
}

class CancellationTests : public ::testing::Test {
protected:
    ManualExecutor executor;
    Trace trace;
};

TEST_F(CancellationTests, ReachesASleepingGrandchildAtOnce) {
    Handle<void> handle = spawn(executor, middle(sleepingGrandchild(trace)));
    executor.runUntilIdle();
    EXPECT_FALSE(handle.done());

    handle.cancel();
    executor.runUntilIdle(); // no virtual time passes
    ASSERT_TRUE(handle.done());
    EXPECT_THROW(handle.get(), Cancelled);
    EXPECT_EQ(trace.events, std::vector<std::string>{"grandchild cancelled"});
}

TEST_F(CancellationTests, ReachesAStreamWaitingGrandchild) {
    auto [stream, continuation] = Stream<int>::make();
    std::optional<StreamTermination> termination;
    continuation.onTermination([&](StreamTermination t) { termination = t; });
    Handle<void> handle =
        spawn(executor, middle(streamWaitingGrandchild(trace, std::move(stream))));
    // Yielded before the task has run, so the value waits in the stream; the first next() takes it
    // and the second one suspends.
    continuation.yield(1);
    executor.runUntilIdle();

    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    // The grandchild returned instead of throwing, so the root completes normally although it was
    // cancelled.
    EXPECT_NO_THROW(handle.get());
    EXPECT_EQ(trace.events, (std::vector<std::string>{"got 1", "stream ended by cancellation"}));
    EXPECT_EQ(termination, StreamTermination::cancelled);
    EXPECT_EQ(continuation.yield(2), YieldResult::terminated);
}

TEST_F(CancellationTests, ReachesAChildsGrandchild) {
    auto parent = [](Trace& t) -> Task<void> {
        // The request has to cross the link from parent to Child here, as well as the await inside
        // middle().
        Child<void> child(middle(sleepingGrandchild(t)));
        co_await child;
    };
    Handle<void> handle = spawn(executor, parent(trace));
    executor.runUntilIdle();
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_THROW(handle.get(), Cancelled);
    EXPECT_EQ(trace.events, std::vector<std::string>{"grandchild cancelled"});
}

TEST_F(CancellationTests, IsCooperativeForCodeThatDoesNotSuspend) {
    auto loop = [](Handle<void>* self, int& iterations) -> Task<void> {
        for (;;) {
            if (++iterations == 3) {
                self->cancel();
            }
            // cancel() does not interrupt the running code; the throw comes from this call. Passes
            // 1 and 2 go through, pass 3 cancels and throws, so iterations ends at 3.
            checkCancellation();
        }
        // Never reached, since the loop is left by exception, but without a co_ keyword the lambda
        // would not be a coroutine.
        co_return;
    };
    int iterations = 0;
    Handle<void> handle;
    // The task gets the address of a handle that is still empty. That works because the body
    // starts in runUntilIdle(), after this assignment.
    handle = spawn(executor, loop(&handle, iterations));
    executor.runUntilIdle();
    EXPECT_THROW(handle.get(), Cancelled);
    EXPECT_EQ(iterations, 3);
    EXPECT_FALSE(isCancelled()); // outside any task
}

TEST_F(CancellationTests, ASleepInAnAlreadyCancelledTaskThrowsWithoutWaiting) {
    auto task = [](Trace& t) -> Task<void> { co_await sleepingGrandchild(t); };
    Handle<void> handle = spawn(executor, task(trace));
    handle.cancel(); // before it ever ran
    executor.runUntilIdle();
    EXPECT_THROW(handle.get(), Cancelled);
    EXPECT_FALSE(executor.nextTimer().has_value());
}

TEST_F(CancellationTests, CancellingAfterCompletionChangesNothing) {
    auto task = []() -> Task<int> { co_return 3; };
    Handle<int> handle = spawn(executor, task());
    executor.runUntilIdle();
    handle.cancel();
    // Repeated to show that a second request does not replace the stored 3 either.
    handle.cancel();
    EXPECT_EQ(handle.get(), 3);
}

TEST_F(CancellationTests, AwaitingAnotherHandleDoesNotCancelIt) {
    CompletionSource<int> source;
    auto work = [](CompletionSource<int> s) -> Task<int> { co_return co_await s.completion(); };
    Handle<int> worker = spawn(executor, work(source));
    auto waiter = [](Handle<int> w) -> Task<int> { co_return co_await w; };
    Handle<int> waiting = spawn(executor, waiter(worker));
    executor.runUntilIdle();
    // The request stays with the waiter: worker goes on as an independent task, and the waiter
    // itself still receives the 9 once the source resolves.
    waiting.cancel();
    executor.runUntilIdle();
    EXPECT_FALSE(worker.done());
    source.resolve(9);
    executor.runUntilIdle();
    EXPECT_EQ(worker.get(), 9);
    EXPECT_EQ(waiting.get(), 9);
}

Task<int> answerNow() {
    co_return 1;
}

Task<int> timeout() {
    co_await sleepFor(1h);
    co_return 0;
}

Task<int> raceAgainstAnHour() {
    // answerNow() finishes without suspending, so the hour-long loser must be cancelled and
    // cleaned up for the race to return 1 with the clock standing still.
    co_return co_await raceFirst(answerNow(), timeout());
}

// A cancelled sleep takes its timer out of the executor at once, instead of leaving it (and
// what it holds) queued until the deadline it will never serve.
TEST(CancelledSleepTests, LeaveNoTimerBehind) {
    struct Case {
        const char* name;
        std::function<void(ManualExecutor&)> run;
    };
    const std::vector<Case> cases = {
        {"a cancelled hour-long sleep",
         [](ManualExecutor& executor) {
             Handle<int> handle = spawn(executor, timeout());
             executor.runUntilIdle();
             handle.cancel();
             executor.runUntilIdle();
             EXPECT_THROW(handle.get(), Cancelled);
         }},
        {"a thousand races won against an hour's timeout",
         [](ManualExecutor& executor) {
             // All the races share one executor: if a lost timeout stayed queued, the results
             // would still be 1 but a thousand timers would have piled up.
             for (int i = 0; i < 1000; ++i) {
                 Handle<int> handle = spawn(executor, raceAgainstAnHour());
                 executor.runUntilIdle();
                 EXPECT_EQ(handle.get(), 1);
             }
         }},
        {"a cancelled sleep on a strand",
         [](ManualExecutor& executor) {
             // The sleep is posted through the strand, yet its timer must also vanish from the
             // executor beneath, which is the one inspected afterwards.
             Strand strand(executor);
             Handle<int> handle = spawn(strand, timeout());
             executor.runUntilIdle();
             handle.cancel();
             executor.runUntilIdle();
             EXPECT_THROW(handle.get(), Cancelled);
         }},
    };
    for (const Case& c : cases) {
        ManualExecutor executor;
        c.run(executor);
        EXPECT_FALSE(executor.nextTimer().has_value()) << c.name;
        EXPECT_EQ(executor.pendingCount(), 0u) << c.name;
    }
}

} // namespace
} // namespace orlune
