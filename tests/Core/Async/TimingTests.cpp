#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/Race.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/Task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// Every rule here spans seconds to half an hour of virtual time and runs in microseconds.
class TimingTests : public ::testing::Test {
protected:
    std::chrono::nanoseconds elapsed() const { return executor.now() - start; }

    ManualExecutor executor;
    const Executor::TimePoint start = executor.now();
};

TEST_F(TimingTests, AHalfHourSleepEndsExactlyAtItsDeadline) {
    auto pauseLimit = []() -> Task<void> { co_await sleepFor(1800s); };
    Handle<void> handle = spawn(executor, pauseLimit());
    executor.runUntilIdle();
    executor.advanceBy(1800s - 1ns);
    EXPECT_FALSE(handle.done());
    executor.advanceBy(1ns);
    EXPECT_TRUE(handle.done());
    EXPECT_NO_THROW(handle.get());
}

TEST_F(TimingTests, SleepAcceptsTheLibrarysDurationAndAnAbsoluteTime) {
    auto sleeps = [](Executor::TimePoint until) -> Task<void> {
        co_await sleepFor(Duration::milliseconds(400));
        co_await sleepUntil(until);
    };
    Handle<void> handle = spawn(executor, sleeps(start + 1s));
    executor.advanceBy(999ms);
    EXPECT_FALSE(handle.done());
    executor.advanceBy(1ms);
    EXPECT_TRUE(handle.done());
}

// A retry loop with 2, 4 and 8 s back-off between four attempts.
Task<std::string> withBackOff(Executor& executor, std::vector<std::chrono::nanoseconds>& attempts,
                              int failuresBeforeSuccess, Executor::TimePoint start) {
    auto delay = 2s;
    for (int attempt = 1;; ++attempt) {
        attempts.push_back(executor.now() - start);
        if (attempt > failuresBeforeSuccess) {
            co_return "ok";
        }
        if (attempt == 4) {
            throw std::runtime_error("gave up");
        }
        co_await sleepFor(delay);
        delay *= 2;
    }
}

TEST_F(TimingTests, BackOffWaitsTwoFourAndEightSeconds) {
    struct Case {
        int failures;
        std::vector<std::chrono::nanoseconds> attempts;
        bool succeeds;
    };
    const std::vector<Case> cases = {
        {0, {0s}, true},
        {2, {0s, 2s, 6s}, true},
        {5, {0s, 2s, 6s, 14s}, false},
    };
    for (const Case& c : cases) {
        ManualExecutor ex;
        std::vector<std::chrono::nanoseconds> attempts;
        Handle<std::string> handle = spawn(ex, withBackOff(ex, attempts, c.failures, ex.now()));
        ex.runUntilIdle();
        for (int i = 0; i < 14; ++i) {
            ex.advanceBy(1s);
        }
        ASSERT_TRUE(handle.done()) << c.failures;
        EXPECT_EQ(attempts, c.attempts) << c.failures;
        if (c.succeeds) {
            EXPECT_EQ(handle.get(), "ok");
        } else {
            EXPECT_THROW(handle.get(), std::runtime_error);
        }
    }
}

TEST_F(TimingTests, BackOffStopsWhenCancelledMidWait) {
    std::vector<std::chrono::nanoseconds> attempts;
    Handle<std::string> handle = spawn(executor, withBackOff(executor, attempts, 9, start));
    executor.advanceBy(3s); // in the 4 s wait
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_THROW(handle.get(), Cancelled);
    EXPECT_EQ(attempts, (std::vector<std::chrono::nanoseconds>{0s, 2s}));
}

// The polish budget: the model's answer if it comes within 3 s, else the fallback.
Task<std::optional<std::string>> polish(std::chrono::seconds takes, bool& finishedWork) {
    co_await sleepFor(takes);
    finishedWork = true;
    co_return "polished";
}

Task<std::optional<std::string>> budget(std::chrono::seconds limit) {
    co_await sleepFor(limit);
    co_return std::nullopt;
}

TEST_F(TimingTests, ARaceAgainstAThreeSecondBudget) {
    struct Case {
        std::chrono::seconds takes;
        std::optional<std::string> result;
        std::chrono::seconds decidedAt;
    };
    const std::vector<Case> cases = {
        {1s, "polished", 1s},
        {5s, std::nullopt, 3s},
    };
    for (const Case& c : cases) {
        ManualExecutor ex;
        const auto t0 = ex.now();
        bool finishedWork = false;
        auto race = [](std::chrono::seconds takes, bool& done) -> Task<std::optional<std::string>> {
            co_return co_await raceFirst(polish(takes, done), budget(3s));
        };
        Handle<std::optional<std::string>> handle = spawn(ex, race(c.takes, finishedWork));
        ex.runUntilIdle();
        ex.advanceTo(t0 + c.decidedAt - 1ns);
        EXPECT_FALSE(handle.done());
        ex.advanceBy(1ns);
        ASSERT_TRUE(handle.done());
        EXPECT_EQ(handle.get(), c.result);
        // The loser was cancelled and joined: it never finishes its work later.
        ex.advanceBy(1h);
        EXPECT_EQ(finishedWork, c.result.has_value());
    }
}

} // namespace
} // namespace orlune
