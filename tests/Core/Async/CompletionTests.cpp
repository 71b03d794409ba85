/*
 * Checks the one-shot hand-over from a CompletionSource to a task awaiting its completion.
 * Resolving, failing, cancelling the awaiting task and dropping the source all compete to settle
 * it; the first one decides, and later attempts return false and change nothing. Tests settle from
 * the test thread and then drive the ManualExecutor so that the task can resume and pass the
 * outcome to its handle.
 */
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Log/LogCapture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

// The source comes in by value, and copies share one state: settling the fixture's copy ends the
// wait on this one.
Task<std::string> await(CompletionSource<std::string> source) {
    co_return co_await source.completion();
}

class CompletionTests : public ::testing::Test {
protected:
    ManualExecutor executor;
    CompletionSource<std::string> source;
};

TEST_F(CompletionTests, TheFirstSettlementWins) {
    Handle<std::string> handle = spawn(executor, await(source));
    executor.runUntilIdle();
    EXPECT_TRUE(source.resolve("first"));
    EXPECT_FALSE(source.resolve("second"));
    EXPECT_FALSE(source.fail(std::make_exception_ptr(std::runtime_error("late"))));
    executor.runUntilIdle();
    EXPECT_EQ(handle.get(), "first");
}

TEST_F(CompletionTests, ResolvedBeforeTheAwaitCompletesWithoutWaiting) {
    source.resolve("early");
    // Settling with nobody waiting posts no job; the value is kept for the later await.
    EXPECT_EQ(executor.pendingCount(), 0u);
    Handle<std::string> handle = spawn(executor, await(source));
    executor.runUntilIdle();
    EXPECT_EQ(handle.get(), "early");
}

TEST_F(CompletionTests, AFailureIsRethrownInTheTask) {
    Handle<std::string> handle = spawn(executor, await(source));
    executor.runUntilIdle();
    source.fail(std::make_exception_ptr(std::runtime_error("HTTP 500")));
    executor.runUntilIdle();
    EXPECT_THROW(handle.get(), std::runtime_error);
}

TEST_F(CompletionTests, CancellationRunsOnCancelThenThrows) {
    std::vector<std::string> events;
    source.onCancel([&] {
        events.push_back("abort transfer");
        // An aborted transfer typically reports back at once; it must not win now.
        EXPECT_FALSE(source.fail(std::make_exception_ptr(std::runtime_error("aborted"))));
    });
    Handle<std::string> handle = spawn(executor, await(source));
    executor.runUntilIdle();
    handle.cancel();
    // The handler has already run when cancel() returns, before the executor is driven again.
    EXPECT_EQ(events, std::vector<std::string>{"abort transfer"});
    executor.runUntilIdle();
    EXPECT_THROW(handle.get(), Cancelled);
    // The cancellation counts as the settlement, so a late result is turned away like any second
    // one.
    EXPECT_FALSE(source.resolve("too late"));
}

TEST_F(CompletionTests, AThrowingOnCancelIsLoggedAndTheAwaitStillEnds) {
    const LogCapture capture;
    source.onCancel([] { throw std::runtime_error("abort failed"); });
    Handle<std::string> handle = spawn(executor, await(source));
    executor.runUntilIdle();
    handle.cancel(); // runs the handler on this thread, inside the stop callback
    executor.runUntilIdle();
    EXPECT_THROW(handle.get(), Cancelled);
    EXPECT_TRUE(capture.contains("async", "an onCancel handler threw: abort failed"));
}

TEST_F(CompletionTests, AResolutionBeforeTheCancellationIsKept) {
    bool aborted = false;
    source.onCancel([&] { aborted = true; });
    Handle<std::string> handle = spawn(executor, await(source));
    executor.runUntilIdle();
    // The outcome is fixed here and not when the task picks it up. The cancel that follows finds
    // the completion settled, so the handler is not run and the value survives.
    source.resolve("done");
    handle.cancel(); // before the task had a chance to resume
    executor.runUntilIdle();
    EXPECT_FALSE(aborted);
    EXPECT_EQ(handle.get(), "done");
}

TEST_F(CompletionTests, DroppingEverySourceFailsTheAwaiter) {
    auto make = []() -> Task<std::string> {
        std::optional<Completion<std::string>> completion;
        {
            // This source dies at the end of the inner scope while the completion lives on outside
            // it, which leaves nobody who could ever settle the wait.
            CompletionSource<std::string> lost;
            completion.emplace(lost.completion());
        }
        co_return co_await std::move(*completion);
    };
    Handle<std::string> handle = spawn(executor, make());
    executor.runUntilIdle();
    EXPECT_THROW(handle.get(), BrokenCompletion);
}

TEST_F(CompletionTests, RacingThreadsSettleItExactlyOnce) {
    Handle<std::string> handle = spawn(executor, await(source));
    // Parks the task first, so that the cancel below meets a live wait.
    executor.runUntilIdle();
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            if (source.resolve(std::to_string(i))) {
                ++winners;
            }
        });
    }
    threads.emplace_back([&] { handle.cancel(); });
    for (auto& t : threads) {
        t.join();
    }
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    // Either outcome is right, but the count must agree with it. A value means exactly one
    // resolve() returned true; Cancelled means the cancellation came first and all four returned
    // false.
    try {
        handle.get();
        EXPECT_EQ(winners.load(), 1);
    } catch (const Cancelled&) {
        EXPECT_EQ(winners.load(), 0);
    }
}

TEST_F(CompletionTests, VoidCompletions) {
    // Without a type argument there is no value to carry: resolve() takes nothing and the await
    // only signals.
    CompletionSource<> done;
    auto wait = [](CompletionSource<> s) -> Task<void> { co_await s.completion(); };
    Handle<void> handle = spawn(executor, wait(done));
    executor.runUntilIdle();
    EXPECT_FALSE(handle.done());
    done.resolve();
    executor.runUntilIdle();
    EXPECT_NO_THROW(handle.get());
}

} // namespace
} // namespace orlune
