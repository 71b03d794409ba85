/*
 * Checks the contract between a Stream's consumer and its Continuation: what buffering keeps, how
 * an end or an error arrives, and when onTermination runs. Most tests spawn drain() on a
 * ManualExecutor and alternate between yielding and runUntilIdle(), which decides whether an
 * element meets a waiting consumer or the buffer. Two tests use real threads, one with a producer
 * outside the executor and one with a cancel from outside the consumer's loop.
 */
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/Stream.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Log/LogCapture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

struct Drained {
    std::vector<int> values;
    // Stays empty when the stream ends without an error.
    std::string error;
};

// Owns the stream, so it is destroyed along with the finished coroutine.
Task<Drained> drain(Stream<int> stream) {
    Drained out;
    try {
        // An empty optional marks the end of the stream; an error given to finish() is thrown from
        // next() instead.
        while (auto value = co_await stream.next()) {
            out.values.push_back(*value);
        }
    } catch (const std::runtime_error& e) {
        out.error = e.what();
    }
    co_return out;
}

class StreamTests : public ::testing::Test {
protected:
    ManualExecutor executor;
};

TEST_F(StreamTests, BufferingKeepsWhatThePolicyAllows) {
    struct Case {
        const char* name;
        StreamBuffering buffering;
        std::vector<YieldResult> yields;
        std::vector<int> received;
    };
    using enum YieldResult;
    // For "newest 2", yielding 3 pushes out 1 and yielding 4 pushes out 2. The result is dropped
    // although the new element was kept: it reports that some element was lost, not which one.
    const std::vector<Case> cases = {
        {"unbounded",
         StreamBuffering::unbounded(),
         {enqueued, enqueued, enqueued, enqueued},
         {1, 2, 3, 4}},
        {"newest 2",
         StreamBuffering::bufferingNewest(2),
         {enqueued, enqueued, dropped, dropped},
         {3, 4}},
        {"newest 0", StreamBuffering::bufferingNewest(0), {dropped, dropped, dropped, dropped}, {}},
    };
    for (const Case& c : cases) {
        auto [stream, continuation] = Stream<int>::make(c.buffering);
        std::vector<YieldResult> yields;
        for (int i = 1; i <= 4; ++i) {
            yields.push_back(continuation.yield(i));
        }
        // Without an end, drain() would wait for a fifth element and never return its values.
        continuation.finish();
        EXPECT_EQ(yields, c.yields) << c.name;
        EXPECT_EQ(runUntilIdle(executor, drain(std::move(stream))).values, c.received) << c.name;
    }
}

TEST_F(StreamTests, AWaitingConsumerGetsElementsEvenWithNoBuffer) {
    auto [stream, continuation] = Stream<int>::make(StreamBuffering::bufferingNewest(0));
    Handle<Drained> handle = spawn(executor, drain(std::move(stream)));
    // Parks the consumer in next(). With a buffer of 0, an element yielded before that would be
    // dropped.
    executor.runUntilIdle();
    EXPECT_EQ(continuation.yield(1), YieldResult::enqueued);
    // Lets the consumer take 1 and wait again, so that 2 also finds it waiting.
    executor.runUntilIdle();
    EXPECT_EQ(continuation.yield(2), YieldResult::enqueued);
    continuation.finish();
    executor.runUntilIdle();
    EXPECT_EQ(handle.get().values, (std::vector{1, 2}));
}

TEST_F(StreamTests, FinishedWithAnErrorAfterTheBufferedElements) {
    auto [stream, continuation] = Stream<int>::make();
    std::optional<StreamTermination> termination;
    continuation.onTermination([&](StreamTermination t) { termination = t; });
    continuation.yield(1);
    continuation.yield(2);
    continuation.finish(std::make_exception_ptr(std::runtime_error("device lost")));
    // Reported by finish() itself, while 1 and 2 are still unread; those two remain available to
    // the consumer.
    EXPECT_EQ(termination, StreamTermination::finished);
    EXPECT_EQ(continuation.yield(3), YieldResult::terminated);

    const Drained out = runUntilIdle(executor, drain(std::move(stream)));
    EXPECT_EQ(out.values, (std::vector{1, 2}));
    EXPECT_EQ(out.error, "device lost");
}

TEST_F(StreamTests, TheErrorIsThrownOnceThenTheStreamIsEmpty) {
    auto [stream, continuation] = Stream<int>::make();
    continuation.finish(std::make_exception_ptr(std::runtime_error("x")));
    auto twice = [](Stream<int> s) -> Task<bool> {
        try {
            co_await s.next();
        } catch (const std::runtime_error&) {
        }
        // The second next() must return an empty optional, neither repeating the error nor
        // suspending forever.
        co_return !(co_await s.next()).has_value();
    };
    EXPECT_TRUE(runUntilIdle(executor, twice(std::move(stream))));
}

TEST_F(StreamTests, AConsumerThatStopsEarlyTriggersOnTermination) {
    auto [stream, continuation] = Stream<int>::make();
    std::vector<StreamTermination> terminations;
    continuation.onTermination([&](StreamTermination t) { terminations.push_back(t); });
    // Returns after one element. The stream parameter goes away with the coroutine, and that
    // counts as the consumer cancelling.
    auto firstOnly = [](Stream<int> s) -> Task<int> { co_return *co_await s.next(); };
    Handle<int> handle = spawn(executor, firstOnly(std::move(stream)));
    executor.runUntilIdle();
    continuation.yield(7);
    executor.runUntilIdle();
    EXPECT_EQ(handle.get(), 7);
    EXPECT_EQ(terminations, std::vector{StreamTermination::cancelled});
    EXPECT_EQ(continuation.yield(8), YieldResult::terminated);
    continuation.finish(); // reported once only
    EXPECT_EQ(terminations.size(), 1u);
}

TEST_F(StreamTests, OnTerminationSetAfterTheEndRunsAtOnce) {
    auto [stream, continuation] = Stream<int>::make();
    // The stream ends before a handler exists, so the handler set below has to be called from
    // onTermination() itself.
    stream.stop();
    std::optional<StreamTermination> termination;
    continuation.onTermination([&](StreamTermination t) { termination = t; });
    EXPECT_EQ(termination, StreamTermination::cancelled);
}

TEST_F(StreamTests, AThrowingOnTerminationIsLoggedAndTheConsumerStillEnds) {
    const LogCapture capture;
    auto [stream, continuation] = Stream<int>::make();
    continuation.onTermination([](StreamTermination) { throw std::runtime_error("close failed"); });
    Handle<Drained> handle = spawn(executor, drain(std::move(stream)));
    executor.runUntilIdle();
    // The consumer is waiting in next(), so this cancel ends the stream and runs the throwing
    // handler. The exception must not escape from here or keep the consumer from waking.
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    // A cancelled wait in next() reads as the end of the stream, so drain() returns normally and
    // get() does not throw Cancelled.
    EXPECT_TRUE(handle.get().values.empty());
    EXPECT_TRUE(capture.contains("async", "an onTermination handler threw: close failed"));
}

TEST_F(StreamTests, DroppingEveryContinuationFinishesTheStream) {
    auto made = Stream<int>::make();
    Handle<Drained> handle = spawn(executor, drain(std::move(made.stream)));
    executor.runUntilIdle();
    {
        // Moved, not copied: a copy left in made would keep the stream open. When producer leaves
        // the block the last continuation is gone, and the stream finishes with 1 already
        // delivered.
        Continuation<int> producer = std::move(made.continuation);
        producer.yield(1);
    }
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_EQ(handle.get().values, std::vector{1});
}

TEST_F(StreamTests, AHandlerThatHoldsItsContinuationDoesNotLeak) {
    auto [stream, continuation] = Stream<int>::make();
    auto resource = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = resource;
    // The handler holds a continuation of the very stream that stores it, a cycle which lasts
    // until the handler is released.
    continuation.onTermination([continuation, resource](StreamTermination) {});
    // Leaves the handler as the sole owner, so watch expires exactly when the handler is
    // destroyed. The test's own continuation is still alive then and plays no part in it.
    resource.reset();
    stream.stop();
    EXPECT_TRUE(watch.expired());
}

TEST_F(StreamTests, AProducerThreadFeedsAConsumerOnItsExecutor) {
    auto [stream, continuation] = Stream<int>::make();
    auto sum = [](Stream<int> s, ManualExecutor& ex) -> Task<long> {
        long total = 0;
        while (auto v = co_await s.next()) {
            // Elements come from the producer thread, yet each resumption must happen on the
            // executor that runs the consumer.
            EXPECT_TRUE(ex.isCurrent());
            total += *v;
        }
        co_return total;
    };
    Handle<long> handle = spawn(executor, sum(std::move(stream), executor));
    std::thread producer([c = continuation] {
        for (int i = 1; i <= 1000; ++i) {
            c.yield(i);
        }
        // Needed to end the sum, since the test keeps its own continuation and the stream would
        // otherwise stay open.
        c.finish();
    });
    // runUntilIdle() returns whenever the consumer has caught up with the producer, so it is
    // repeated until the stream has ended.
    while (!handle.done()) {
        executor.runUntilIdle();
        std::this_thread::yield();
    }
    producer.join();
    // The sum of 1 to 1000 is 1000 * 1001 / 2, so a lost or repeated element would show.
    EXPECT_EQ(handle.get(), 500500);
}

// The consumer runs on a loop thread; the cancel comes from the test thread, and the producer's
// handler needs the consumer's executor (as a device release handed to it would). The handler
// must run while that executor is still free, not while the woken consumer blocks it.
TEST(StreamThreadTests, ACancelFromAnotherThreadLeavesTheConsumersExecutorFree) {
    using namespace std::chrono_literals;
    RunLoopExecutor loop;
    std::thread loopThread([&loop] { loop.run(); });
    auto [stream, continuation] = Stream<int>::make();
    std::promise<bool> loopAnswered;
    continuation.onTermination([&loop, &loopAnswered](StreamTermination) {
        // Shared with the posted job, which may still run after a wait that timed out and must not
        // find the promise destroyed.
        auto ran = std::make_shared<std::promise<void>>();
        loop.post([ran] { ran->set_value(); });
        // Blocks the thread that runs the handler. If that were the loop thread, the posted job
        // could not run and the wait would end after 5 s with false.
        loopAnswered.set_value(ran->get_future().wait_for(5s) == std::future_status::ready);
    });
    Handle<Drained> consumer = spawn(loop, drain(std::move(stream)));
    // Runs after the consumer's first job, so the consumer is waiting in next() by then.
    std::promise<void> waiting;
    loop.post([&waiting] { waiting.set_value(); });
    waiting.get_future().wait();

    consumer.cancel();
    EXPECT_TRUE(loopAnswered.get_future().get());
    // The loop has to keep running until the consumer has resumed and finished, so stop() comes
    // only after this.
    while (!consumer.done()) {
        std::this_thread::yield();
    }
    loop.stop();
    loopThread.join();
    EXPECT_TRUE(consumer.get().values.empty());
}

} // namespace
} // namespace orlune
