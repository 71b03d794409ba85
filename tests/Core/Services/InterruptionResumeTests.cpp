#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Services/NoInterruptionResume.hpp"
#include "Core/Services/ScriptedInterruptionResume.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orlune {
namespace {

using namespace std::chrono_literals;

TEST(NoInterruptionResume, GivesUpAtOnce) {
    ManualExecutor executor;
    NoInterruptionResume policy;
    policy.startObserving();
    EXPECT_FALSE(runUntilIdle(executor, policy.waitForResume()));
    policy.stopObserving();
    EXPECT_FALSE(executor.nextTimer().has_value());
}

TEST(ScriptedInterruptionResume, ResumesAfterItsDelayInVirtualTime) {
    ManualExecutor executor;
    ScriptedInterruptionResume policy(Duration::milliseconds(400));
    auto handle = spawn(executor, policy.waitForResume());
    executor.runUntilIdle();
    EXPECT_FALSE(handle.done());
    executor.advanceBy(399ms);
    EXPECT_FALSE(handle.done());
    executor.advanceBy(1ms);
    ASSERT_TRUE(handle.done());
    EXPECT_TRUE(handle.get());
}

TEST(ScriptedInterruptionResume, CancelledWaitResumesAtOnce) {
    ManualExecutor executor;
    ScriptedInterruptionResume policy(Duration::seconds(30));
    auto handle = spawn(executor, policy.waitForResume());
    executor.runUntilIdle();
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_TRUE(handle.get());
}

TEST(ScriptedInterruptionResume, TheWaitDoesNotNeedThePolicyObject) {
    ManualExecutor executor;
    Handle<bool> handle;
    {
        ScriptedInterruptionResume policy(Duration::seconds(1));
        handle = spawn(executor, policy.waitForResume());
    }
    executor.advanceBy(1s);
    ASSERT_TRUE(handle.done());
    EXPECT_TRUE(handle.get());
}

} // namespace
} // namespace orlune
