/*
 * Checks structured concurrency: raceFirst() and Child never let a parent task complete before the
 * tasks it started. Virtual time on a ManualExecutor decides who finishes first, and the shared
 * Log records who finished, was cancelled or cleaned up. Where a test must see the parent still
 * waiting, slowToStop() holds its cleanup open until the test resolves a CompletionSource.
 */
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Child.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/Race.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/Task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

struct Log {
    std::vector<std::string> lines;
};

// Logs only after the full delay. A cancelled sleep throws Cancelled past the push_back, so a
// missing line shows that the task was cut short.
Task<std::string> after(std::chrono::seconds delay, std::string name, Log& log) {
    co_await sleepFor(delay);
    log.lines.push_back(name + " finished");
    co_return name;
}

// Turns a source into a task, so that its Handle can be awaited by another coroutine. Resolving
// the test's own source completes this copy's wait too.
Task<void> waitFor(CompletionSource<> source) {
    co_await source.completion();
}

// Sleeps, and when cancelled needs one more suspension (other work it waits for, which the test
// finishes later) to clean up.
Task<std::string> slowToStop(std::string name, Log& log, Handle<void> cleanedUp) {
    try {
        co_await sleepFor(1h);
    } catch (const Cancelled&) {
        // Cancelled is swallowed here, so the task goes on to its cleanup and returns its name
        // like an uncancelled one.
        log.lines.push_back(name + " cancelled");
    }
    // The task is already cancelled here, yet this await still has to last until the handle
    // completes; the tests rely on that to hold the join open.
    co_await cleanedUp;
    log.lines.push_back(name + " cleaned up");
    co_return name;
}

class StructureTests : public ::testing::Test {
protected:
    ManualExecutor executor;
    Log log;
};

TEST_F(StructureTests, RaceReturnsTheWinnerAfterTheLoserWasCancelledAndJoined) {
    CompletionSource<> cleanup;
    const Handle<void> cleanedUp = spawn(executor, waitFor(cleanup));
    auto race = [](Log& l, Handle<void> c) -> Task<std::string> {
        co_return co_await raceFirst(after(2s, "fast", l), slowToStop("slow", l, c));
    };
    Handle<std::string> handle = spawn(executor, race(log, cleanedUp));
    // At 2 s "fast" wins and the other's sleep is cancelled, which leaves that entrant waiting for
    // cleanedUp.
    executor.advanceBy(2s);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"fast finished", "slow cancelled"}));
    EXPECT_FALSE(handle.done()) << "the race must wait for the loser";

    cleanup.resolve();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_EQ(handle.get(), "fast");
    EXPECT_EQ(log.lines.back(), "slow cleaned up");
}

TEST_F(StructureTests, RaceRethrowsTheFirstFinishersError) {
    auto thrower = []() -> Task<std::string> {
        co_await sleepFor(1s);
        throw std::runtime_error("first");
    };
    auto race = [](Log& l, auto makeThrower) -> Task<std::string> {
        co_return co_await raceFirst(makeThrower(), after(5s, "late", l));
    };
    Handle<std::string> handle = spawn(executor, race(log, thrower));
    executor.advanceBy(1s);
    // Done at 1 s already: the loser's sleep ends on cancellation, so joining it does not take the
    // remaining 4 s.
    ASSERT_TRUE(handle.done());
    EXPECT_THROW(handle.get(), std::runtime_error);
    // Passes the loser's deadline of 5 s; a sleep that was still pending would log "late finished"
    // now.
    executor.advanceBy(10s);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(StructureTests, CancellingARaceCancelsEveryEntrant) {
    auto race = [](Log& l) -> Task<std::string> {
        std::vector<Task<std::string>> entrants;
        entrants.push_back(after(5s, "a", l));
        entrants.push_back(after(6s, "b", l));
        entrants.push_back(after(7s, "c", l));
        co_return co_await raceFirst(std::move(entrants));
    };
    Handle<std::string> handle = spawn(executor, race(log));
    // Starts all three entrants and leaves them asleep, as the shortest delay is 5 s.
    executor.advanceBy(1s);
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_THROW(handle.get(), Cancelled);
    // Runs past the 5, 6 and 7 s deadlines to show that no entrant was left sleeping.
    executor.advanceBy(1h);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(StructureTests, RaceWithoutEntrantsIsAnError) {
    auto race = []() -> Task<int> {
        std::vector<Task<int>> none;
        co_return co_await raceFirst(std::move(none));
    };
    // The error comes out of the awaited race, not out of creating the task.
    EXPECT_THROW(runUntilIdle(executor, race()), std::invalid_argument);
}

TEST_F(StructureTests, ChildrenRunConcurrentlyAndYieldTheirValues) {
    auto parent = [](Log& l) -> Task<std::string> {
        Child<std::string> a(after(2s, "a", l));
        Child<std::string> b(after(3s, "b", l));
        // Awaited in the reverse order of creation: "a" ended at 2 s, before anyone awaited it,
        // and its value has to be kept until asked for.
        const std::string second = co_await b;
        const std::string first = co_await a;
        co_return first + second + co_await a; // awaiting again gives the value again
    };
    Handle<std::string> handle = spawn(executor, parent(log));
    executor.advanceBy(3s); // both sleep at once: 3 s, not 5 s
    ASSERT_TRUE(handle.done());
    EXPECT_EQ(handle.get(), "aba");
}

TEST_F(StructureTests, AChildThatIsNotAwaitedIsCancelledAndJoinedAtScopeExit) {
    CompletionSource<> cleanup;
    const Handle<void> cleanedUp = spawn(executor, waitFor(cleanup));
    auto parent = [](Log& l, Handle<void> c) -> Task<std::string> {
        {
            Child<std::string> child(slowToStop("child", l, c));
            // Gives the child time to begin its hour-long sleep, so leaving the scope cancels a
            // task that is already running.
            co_await sleepFor(1s);
        }
        l.lines.push_back("parent left the scope");
        co_return "parent";
    };
    Handle<std::string> handle = spawn(executor, parent(log, cleanedUp));
    executor.advanceBy(1s);
    // The order shows that a destructor cannot suspend: it requests the cancellation and the
    // parent's code goes on, while the join happens before the parent's task completes.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"parent left the scope", "child cancelled"}));
    EXPECT_FALSE(handle.done()) << "the parent completes only after its child";

    cleanup.resolve();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_EQ(handle.get(), "parent");
    EXPECT_EQ(log.lines.back(), "child cleaned up");
}

TEST_F(StructureTests, AChildIsJoinedWhenTheParentThrows) {
    CompletionSource<> cleanup;
    const Handle<void> cleanedUp = spawn(executor, waitFor(cleanup));
    auto parent = [](Log& l, Handle<void> c) -> Task<void> {
        Child<std::string> child(slowToStop("child", l, c));
        co_await sleepFor(1s);
        throw std::runtime_error("parent failed");
    };
    Handle<void> handle = spawn(executor, parent(log, cleanedUp));
    executor.advanceBy(1s);
    // The exception has left the parent's body, but it is not reported until the child has cleaned
    // up.
    EXPECT_FALSE(handle.done());
    cleanup.resolve();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_THROW(handle.get(), std::runtime_error);
}

TEST_F(StructureTests, AChildsErrorReachesItsAwaiter) {
    auto failing = []() -> Task<int> {
        co_await sleepFor(1s);
        throw std::runtime_error("child failed");
    };
    // The child has to be created in here, inside a running task; the factory is passed in so that
    // the test can choose its work.
    auto parent = [](auto makeChild) -> Task<int> {
        Child<int> child(makeChild());
        co_return co_await child;
    };
    Handle<int> handle = spawn(executor, parent(failing));
    executor.advanceBy(1s);
    EXPECT_THROW(handle.get(), std::runtime_error);
}

TEST_F(StructureTests, AChildNeedsAnEnclosingTask) {
    auto work = []() -> Task<int> { co_return 1; };
    // Constructed straight from the test body, where no task is running that could cancel and join
    // it, so the constructor throws.
    EXPECT_THROW(Child<int>{work()}, std::logic_error);
}

} // namespace
} // namespace orlune
