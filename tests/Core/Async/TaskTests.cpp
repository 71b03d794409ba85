#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Child.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/Strand.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Log/LogCapture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

Task<std::unique_ptr<std::string>> moveOnly() {
    co_return std::make_unique<std::string>("moved");
}

TEST(TaskTests, AwaitedTasksProduceValuesAndErrors) {
    ManualExecutor executor;
    EXPECT_EQ(runUntilIdle(executor, doubled()), 84);
    EXPECT_THROW(runUntilIdle(executor, failing()), std::runtime_error);
    EXPECT_EQ(*runUntilIdle(executor, moveOnly()), "moved");
}

TEST(TaskTests, ATaskIsLazyAndSpawnStartsItInAPostedJob) {
    ManualExecutor executor;
    bool started = false;
    auto task = [](bool& flag) -> Task<void> {
        flag = true;
        co_return;
    }(started);
    EXPECT_FALSE(started);
    Handle<void> handle = spawn(executor, std::move(task));
    EXPECT_FALSE(started);
    EXPECT_FALSE(handle.done());
    executor.runUntilIdle();
    EXPECT_TRUE(started);
    EXPECT_TRUE(handle.done());
}

TEST(TaskTests, ADeepChainOfImmediateTasksDoesNotGrowTheStack) {
    ManualExecutor executor;
    auto loop = []() -> Task<int> {
        int sum = 0;
        for (int i = 0; i < 100000; ++i) {
            sum += co_await answer() - 41;
        }
        co_return sum;
    };
    EXPECT_EQ(runUntilIdle(executor, loop()), 100000);
}

TEST(TaskTests, AnAwaitedTaskIsSpentAndASecondAwaitThrows) {
    ManualExecutor executor;
    auto twice = [](Task<int> task) -> Task<std::string> {
        const int first = co_await std::move(task);
        if (task.valid()) {
            co_return "still valid after " + std::to_string(first);
        }
        try {
            co_await std::move(task);
        } catch (const std::logic_error&) {
            co_return "spent after " + std::to_string(first);
        }
        co_return "awaited twice";
    };
    EXPECT_EQ(runUntilIdle(executor, twice(answer())), "spent after 42");
}

TEST(TaskTests, RunBlockingRunsOnItsOwnLoopAndRethrows) {
    EXPECT_EQ(runBlocking(doubled()), 84);
    EXPECT_THROW(runBlocking(failing()), std::runtime_error);
}

TEST(TaskTests, RunUntilIdleReportsATaskThatCannotFinish) {
    ManualExecutor executor;
    CompletionSource<int> never;
    auto wait = [](CompletionSource<int> source) -> Task<int> {
        co_return co_await source.completion();
    };
    EXPECT_THROW(runUntilIdle(executor, wait(never)), std::logic_error);
}

TEST(TaskTests, CurrentExecutorIsTheOneTheTaskRunsOn) {
    ManualExecutor executor;
    EXPECT_THROW(currentExecutor(), std::logic_error);
    auto probe = []() -> Task<Executor*> { co_return &currentExecutor(); };
    EXPECT_EQ(runUntilIdle(executor, probe()), &executor);
}

// Where code continues after each kind of await: always the awaiting task's executor, reached
// by a post from the thread that finished the work.
class ResumptionTests : public ::testing::Test {
public:
    struct Where {
        bool onExecutor;
        std::thread::id thread;
    };

    Where here() const { return {executor.isCurrent(), std::this_thread::get_id()}; }
    void expectHome(const Where& w) const {
        EXPECT_TRUE(w.onExecutor);
        EXPECT_EQ(w.thread, testThread);
    }

    ManualExecutor executor;
    ThreadPool pool{2};
    const std::thread::id testThread = std::this_thread::get_id();
};

TEST_F(ResumptionTests, AfterAChildHopsToAPool) {
    auto child = [](ThreadPool& p) -> Task<bool> {
        co_await switchTo(p);
        co_return p.isCurrent();
    };
    auto parent = [](ResumptionTests& t, ThreadPool& p, auto makeChild) -> Task<Where> {
        const bool childRanOnPool = co_await makeChild(p);
        EXPECT_TRUE(childRanOnPool);
        co_return t.here();
    };
    Handle<Where> handle = spawn(executor, parent(*this, pool, child));
    while (!handle.done()) {
        executor.runUntilIdle();
        std::this_thread::yield();
    }
    expectHome(handle.get());
}

TEST_F(ResumptionTests, AfterACompletionResolvedOnAForeignThread) {
    CompletionSource<int> source;
    auto wait = [](ResumptionTests& t, CompletionSource<int> s) -> Task<Where> {
        const int v = co_await s.completion();
        EXPECT_EQ(v, 7);
        co_return t.here();
    };
    Handle<Where> handle = spawn(executor, wait(*this, source));
    executor.runUntilIdle();
    bool resumedInline = false;
    std::thread foreign([&] {
        source.resolve(7);
        resumedInline = handle.done();
    });
    foreign.join();
    EXPECT_FALSE(resumedInline);
    EXPECT_FALSE(handle.done());
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    expectHome(handle.get());
}

TEST_F(ResumptionTests, AfterAHandleThatFinishedOnAPool) {
    auto work = []() -> Task<int> { co_return 5; };
    Handle<int> onPool = spawn(pool, work());
    auto wait = [](ResumptionTests& t, Handle<int> h) -> Task<Where> {
        EXPECT_EQ(co_await h, 5);
        co_return t.here();
    };
    Handle<Where> handle = spawn(executor, wait(*this, onPool));
    while (!handle.done()) {
        executor.runUntilIdle();
        std::this_thread::yield();
    }
    expectHome(handle.get());
}

TEST_F(ResumptionTests, OnAStrandOverAPool) {
    Strand strand(pool);
    CompletionSource<int> source;
    auto wait = [](Strand& s, CompletionSource<int> c) -> Task<bool> {
        const bool before = s.isCurrent();
        const int v = co_await c.completion();
        co_return before&& s.isCurrent() && v == 1;
    };
    Handle<bool> handle = spawn(strand, wait(strand, source));
    std::thread foreign([&] { source.resolve(1); });
    foreign.join();
    while (!handle.done()) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(handle.get());
}

TEST(HandleTests, AwaitedTwiceEveryAwaiterGetsTheValue) {
    ManualExecutor executor;
    CompletionSource<std::string> source;
    auto produce = [](CompletionSource<std::string> s) -> Task<std::string> {
        co_return co_await s.completion();
    };
    Handle<std::string> producer = spawn(executor, produce(source));
    auto consume = [](Handle<std::string> h) -> Task<std::string> {
        std::string first = co_await h;
        std::string second = co_await h; // again, after it finished
        co_return first + "/" + second;
    };
    Handle<std::string> a = spawn(executor, consume(producer));
    Handle<std::string> b = spawn(executor, consume(producer));
    executor.runUntilIdle();
    EXPECT_FALSE(a.done());
    source.resolve("x");
    executor.runUntilIdle();
    EXPECT_EQ(a.get(), "x/x");
    EXPECT_EQ(b.get(), "x/x");
    EXPECT_EQ(producer.get(), "x");
}

TEST(HandleTests, AwaitersSeeTheTasksError) {
    ManualExecutor executor;
    Handle<void> failed = spawn(executor, failing());
    auto consume = [](Handle<void> h) -> Task<std::string> {
        try {
            co_await h;
        } catch (const std::runtime_error& e) {
            co_return e.what();
        }
        co_return "no error";
    };
    EXPECT_EQ(runUntilIdle(executor, consume(failed)), "boom");
    EXPECT_THROW(failed.get(), std::runtime_error);
}

TEST(HandleTests, GetBeforeDoneAndEmptyHandlesAreClearErrors) {
    ManualExecutor executor;
    Handle<int> handle = spawn(executor, doubled());
    EXPECT_THROW(handle.get(), std::logic_error);
    executor.runUntilIdle();
    EXPECT_EQ(handle.get(), 84);

    const Handle<int> empty;
    EXPECT_FALSE(empty.valid());
    EXPECT_TRUE(empty.done());
    empty.cancel();
    EXPECT_THROW(empty.get(), std::logic_error);
}

Task<void> leavesAFailingChild() {
    Child<void> child(failing());
    co_return;
}

Task<void> cancelledAtOnce() {
    checkCancellation();
    co_return;
}

// An error is dropped when no one awaits or reads it before the last holder goes; the runtime
// says so in the log, except for a cancellation (the normal end of unwanted work).
TEST(HandleTests, AnErrorNoOneReadsIsLoggedWhenItsLastHolderGoes) {
    struct Case {
        const char* name;
        std::function<void(ManualExecutor&)> run;
        std::vector<std::string> logged;
    };
    const std::vector<Case> cases = {
        {"a spawned task nobody awaited",
         [](ManualExecutor& e) {
             spawn(e, failing());
             e.runUntilIdle();
         },
         {"a spawned task failed and no one awaited it: boom"}},
        {"a handle kept but never read, dropped",
         [](ManualExecutor& e) {
             Handle<void> handle = spawn(e, failing());
             e.runUntilIdle();
             EXPECT_TRUE(handle.done());
         },
         {"a spawned task failed and no one awaited it: boom"}},
        {"a child its parent never awaited",
         [](ManualExecutor& e) {
             Handle<void> parent = spawn(e, leavesAFailingChild());
             e.runUntilIdle();
             EXPECT_NO_THROW(parent.get());
         },
         {"a child task failed and no one awaited it: boom"}},
        {"an error that was read",
         [](ManualExecutor& e) {
             Handle<void> handle = spawn(e, failing());
             e.runUntilIdle();
             EXPECT_THROW(handle.get(), std::runtime_error);
         },
         {}},
        {"a cancellation nobody awaited",
         [](ManualExecutor& e) {
             Handle<void> handle = spawn(e, cancelledAtOnce());
             handle.cancel();
             e.runUntilIdle();
         },
         {}},
    };
    for (const Case& c : cases) {
        const LogCapture capture;
        {
            ManualExecutor executor;
            c.run(executor);
        }
        std::vector<std::string> logged;
        for (const LogCapture::Record& r : capture.records("async")) {
            EXPECT_EQ(r.level, LogLevel::error) << c.name;
            logged.push_back(r.message);
        }
        EXPECT_EQ(logged, c.logged) << c.name;
    }
}

} // namespace
} // namespace orlune
