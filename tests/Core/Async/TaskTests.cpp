#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/Task.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace orlune {
namespace {

Task<int> answer() {
    co_return 42;
}

Task<int> doubled() {
    const int a = co_await answer();
    co_return a * 2;
}

Task<void> failing() {
    throw std::runtime_error("boom");
    co_return;
}

TEST(TaskTests, AwaitedTasksProduceValuesAndErrors) {
    ManualExecutor executor;
    EXPECT_EQ(runUntilIdle(executor, doubled()), 84);
    EXPECT_THROW(runUntilIdle(executor, failing()), std::runtime_error);
}

TEST(TaskTests, SpawnStartsOnlyWhenTheExecutorRuns) {
    ManualExecutor executor;
    Handle<int> handle = spawn(executor, doubled());
    EXPECT_FALSE(handle.done());
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_EQ(handle.get(), 84);
}

TEST(TaskTests, RunBlockingRunsOnItsOwnLoop) {
    EXPECT_EQ(runBlocking(doubled()), 84);
}

} // namespace
} // namespace orlune
