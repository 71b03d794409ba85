// The provisioning runner in virtual time: its back-off, its notices, the reconnect hand-over
// and the silence of superseded loops.

#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Net/RetryPolicy.hpp"
#include "OrluneFeatures/Workspace/DurableProvisionRunner.hpp"
#include "tests/OrluneFeatures/Workspace/WorkspaceRig.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace orlune::workspacetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// The co_return after the throw is never reached, but it makes this a coroutine. The exception
// therefore goes through the Task, as a real attempt's failure would, and does not leave the call
// itself.
Task<void> failWith(std::string message) {
    throw std::runtime_error(message);
    co_return;
}

Task<void> succeed() {
    co_return;
}

// Everything one runner needs in virtual time. The runner is built from main and reachability, so
// both have to stay declared above it. The callbacks in runFailing keep a pointer to the rig, so
// it must stay in place for as long as a loop can still run.
struct RunnerRig {
    ManualExecutor main;
    std::shared_ptr<ManualReachability> reachability = std::make_shared<ManualReachability>();
    std::shared_ptr<DurableProvisionRunner> runner = std::make_shared<DurableProvisionRunner>(
        reachability, RetryPolicy::modelProvisioning(), main);
    std::vector<std::string> notices;
    int reconnects = 0;
    int attempts = 0;

    // Each attempt is counted before it fails, so attempts holds the number started, not the
    // number finished.
    Handle<void> runFailing(std::string message) {
        return runner->run([this](const std::string& text) { notices.push_back(text); },
                           [this] { ++reconnects; },
                           [this, message] {
                               ++attempts;
                               return failWith(message);
                           });
    }
    // Cancelling first ends a loop that is still waiting, and draining the executor then lets it
    // unwind while the counters and notices it points to still exist. The members are destroyed
    // only after this body.
    ~RunnerRig() {
        runner->cancel();
        main.runUntilIdle();
    }
};

// The waits double from 2 s to 4 s to 8 s, so one first try and three retries make four attempts.
TEST(DurableProvisionRunnerTests, ATransientFailureIsRetriedAfterTwoFourAndEightSeconds) {
    RunnerRig rig;
    Handle<void> loop = rig.runFailing("The request timed out.");
    // No virtual time passes here, which shows that the first attempt starts without a delay and
    // that its failure has already put the loop into its wait.
    rig.main.runUntilIdle();
    EXPECT_EQ(rig.attempts, 1);
    EXPECT_THAT(rig.notices, ElementsAre("Waiting for a connection - will retry in 2s"));
    EXPECT_TRUE(rig.runner->isWaitingForReconnect());

    // Together 1999 ms and 1 ms make exactly the 2 s announced, so this catches a retry that comes
    // early as well as one that comes late.
    rig.main.advanceBy(1999ms);
    EXPECT_EQ(rig.attempts, 1);
    rig.main.advanceBy(1ms);
    EXPECT_EQ(rig.attempts, 2);
    EXPECT_EQ(rig.notices.back(), "Waiting for a connection - will retry in 4s");
    rig.main.advanceBy(4s);
    EXPECT_EQ(rig.attempts, 3);
    EXPECT_EQ(rig.notices.back(), "Waiting for a connection - will retry in 8s");
    rig.main.advanceBy(8s);
    EXPECT_EQ(rig.attempts, 4);
    EXPECT_TRUE(loop.done());
    // The fourth failure is the last and adds no notice: there is one for each wait, not one for
    // each attempt.
    EXPECT_EQ(rig.notices.size(), 3U);
    EXPECT_FALSE(rig.runner->isRunning());
    EXPECT_FALSE(rig.runner->isWaitingForReconnect());
    // A minute more would fire any timer the finished loop had left behind.
    rig.main.advanceBy(60s);
    EXPECT_EQ(rig.attempts, 4);
}

TEST(DurableProvisionRunnerTests, SuccessAndFailuresThatAreNotTransientEndTheLoopQuietly) {
    // The empty message stands for success and takes the branch with succeed(); the other two fail
    // with a text that is not retried.
    for (const char* message : {"", "Checksum mismatch", "disk full"}) {
        RunnerRig rig;
        Handle<void> loop;
        if (std::string(message).empty()) {
            loop = rig.runner->run([&](const std::string& t) { rig.notices.push_back(t); }, [] {},
                                   [&rig] {
                                       ++rig.attempts;
                                       return succeed();
                                   });
        } else {
            loop = rig.runFailing(message);
        }
        // The whole back-off takes 2 + 4 + 8 = 14 s, so within 60 s a wrongly scheduled retry
        // would show in the count.
        rig.main.advanceBy(60s);
        EXPECT_EQ(rig.attempts, 1) << message;
        EXPECT_THAT(rig.notices, IsEmpty());
        EXPECT_TRUE(loop.done());
    }
}

TEST(DurableProvisionRunnerTests, OneAttemptNeverRetriesAndAShortDelayShowsOneSecond) {
    ManualExecutor main;
    auto reachability = std::make_shared<ManualReachability>();
    // With a single attempt allowed there is nothing to wait for, so the failure ends the run
    // before a notice is sent.
    auto single = std::make_shared<DurableProvisionRunner>(
        reachability, RetryPolicy(1, Duration::seconds(2), 2.0, Duration::seconds(30)), main);
    int attempts = 0;
    std::vector<std::string> notices;
    single->run([&](const std::string& t) { notices.push_back(t); }, [] {},
                [&attempts] {
                    ++attempts;
                    return failWith("offline");
                });
    main.advanceBy(60s);
    EXPECT_EQ(attempts, 1);
    EXPECT_THAT(notices, IsEmpty());

    // The text shows whole seconds: 300 ms reads as 1s and not 0s, and 2500 ms reads as 3s.
    EXPECT_EQ(DurableProvisionRunner::waitingText(Duration::milliseconds(300)),
              "Waiting for a connection - will retry in 1s");
    EXPECT_EQ(DurableProvisionRunner::waitingText(Duration::milliseconds(2500)),
              "Waiting for a connection - will retry in 3s");
}

TEST(DurableProvisionRunnerTests, AReconnectDuringTheWaitHandsOverOnceAndOnlyWhileWaiting) {
    RunnerRig rig;
    rig.runFailing("network connection was lost");
    rig.main.runUntilIdle();
    EXPECT_EQ(rig.reachability->starts, 1);

    // Losing the connection is also a report, but only a report of true may hand over.
    rig.reachability->report(false);
    rig.main.runUntilIdle();
    EXPECT_EQ(rig.reconnects, 0);
    // Two reports within the same wait count as one reconnect.
    rig.reachability->report(true);
    rig.reachability->report(true);
    rig.main.runUntilIdle();
    EXPECT_EQ(rig.reconnects, 1);

    // The loop still sleeps its 2 s (the owner's reconnect would start over); a report after
    // the next attempt began does nothing.
    rig.main.advanceBy(2s);
    // The second attempt has failed within the same advance, so the loop is already in its 4 s
    // wait when the next report arrives.
    EXPECT_EQ(rig.attempts, 2);
    rig.reachability->report(true);
    rig.main.runUntilIdle();
    EXPECT_EQ(rig.reconnects, 2); // the second wait set it again
}

TEST(DurableProvisionRunnerTests, ANewRunOrACancelSilencesTheWaitingLoop) {
    RunnerRig rig;
    Handle<void> first = rig.runFailing("timed out");
    rig.main.runUntilIdle();
    ASSERT_EQ(rig.attempts, 1);
    const std::int64_t before = rig.runner->generation();

    int secondAttempts = 0;
    // This run starts while the first loop is still in its 2 s wait, and so takes its place.
    rig.runner->run([](const std::string&) {}, [] {},
                    [&secondAttempts] {
                        ++secondAttempts;
                        return succeed();
                    });
    rig.main.runUntilIdle();
    EXPECT_GT(rig.runner->generation(), before);
    // No time has been advanced since the first failure, so the first loop ended because it was
    // superseded and not because its wait ran out.
    EXPECT_TRUE(first.done());
    rig.reachability->report(true);
    // 30 s is well past the 2 s retry the first loop had announced, so attempts would reach 2 if
    // that loop were still alive.
    rig.main.advanceBy(30s);
    EXPECT_EQ(rig.attempts, 1);
    EXPECT_EQ(rig.reconnects, 0);
    EXPECT_EQ(secondAttempts, 1);
    EXPECT_EQ(rig.notices.size(), 1U);
    // The second run did not start the reachability watch again.
    EXPECT_EQ(rig.reachability->starts, 1);

    RunnerRig other;
    other.runFailing("timed out");
    other.main.runUntilIdle();
    // A cancel with no new run after it has to silence the loop in the same way.
    other.runner->cancel();
    other.reachability->report(true);
    other.main.advanceBy(30s);
    EXPECT_EQ(other.attempts, 1);
    EXPECT_EQ(other.reconnects, 0);
    EXPECT_FALSE(other.runner->isRunning());
}

} // namespace
} // namespace orlune::workspacetest
