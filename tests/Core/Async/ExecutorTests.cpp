/*
 * Checks what the executors promise the code above them: posted jobs keep their order, timers run
 * by deadline and then by posting order, isCurrent() is true inside a job and false outside, a
 * cancelled timer is gone, and shutdown drops what is queued. ManualExecutor tests move a virtual
 * clock and can expect exact times. Tests on ThreadPool, a Strand over it and RunLoopExecutor use
 * real threads and real time, so they wait on promises and joins and expect lower bounds or repeat
 * their rounds.
 */
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/Strand.hpp"
#include "Core/Async/ThreadPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

TEST(ManualExecutorTests, RunsNothingUntilDriven) {
    ManualExecutor executor;
    int runs = 0;
    executor.post([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(executor.pendingCount(), 1u);
    // The return value is the number of jobs run.
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    EXPECT_EQ(runs, 1);
}

TEST(ManualExecutorTests, FiresTimersInTimeOrderAtTheirOwnTime) {
    ManualExecutor executor;
    const auto start = executor.now();
    std::vector<std::pair<int, Executor::TimePoint>> fired;
    // Each timer notes the clock it sees while running, which shows whether the clock stopped at
    // every deadline or jumped straight to the end.
    auto record = [&](int id) { return [&, id] { fired.emplace_back(id, executor.now()); }; };
    executor.postAt(start + 4s, record(4));
    executor.postAt(start + 2s, record(2));
    executor.postAt(start + 2s, record(22)); // same time: posting order
    executor.postAt(start + 8s, record(8));

    executor.runUntilIdle();
    EXPECT_TRUE(fired.empty());

    // Moving to +5s runs 2 and 22 at +2s, then 4 at +4s. Timer 8 is not due yet and becomes what
    // nextTimer() reports.
    executor.advanceBy(5s);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::pair(2, start + 2s));
    EXPECT_EQ(fired[1], std::pair(22, start + 2s));
    EXPECT_EQ(fired[2], std::pair(4, start + 4s));
    EXPECT_EQ(executor.now(), start + 5s);
    EXPECT_EQ(executor.nextTimer(), start + 8s);
}

TEST(ManualExecutorTests, TimerPostedByATimerFiresInTheSameAdvance) {
    ManualExecutor executor;
    const auto start = executor.now();
    std::vector<Executor::TimePoint> fired;
    executor.postAt(start + 1s, [&] {
        fired.push_back(executor.now());
        // The clock reads +1s here, so the new timer falls at +2s, inside the 3s being advanced.
        // If the clock already stood at the end, it would land at +4s and not fire.
        executor.postAt(executor.now() + 1s, [&] { fired.push_back(executor.now()); });
    });
    executor.advanceBy(Duration::seconds(3));
    EXPECT_EQ(fired, (std::vector{start + 1s, start + 2s}));
}

TEST(ManualExecutorTests, ADueTimerRunsBesideJobsThatKeepPostingMore) {
    ManualExecutor executor;
    int spins = 0;
    int firedAfter = -1;
    // Reposts itself until the timer has fired. The bound of 1000 lets the test fail instead of
    // hanging if the jobs starve the timer.
    std::function<void()> spin = [&] {
        if (++spins < 1000 && firedAfter < 0) {
            executor.post(spin);
        }
    };
    executor.post(spin);
    executor.postAt(executor.now(), [&] { firedAfter = spins; });
    executor.runUntilIdle();
    // The first spin reposts itself, then the due timer runs and stores 1; the second spin sees
    // that and stops.
    EXPECT_EQ(firedAfter, 1);
}

TEST(ManualExecutorTests, IsCurrentOnlyInsideItsJobs) {
    ManualExecutor executor;
    bool inside = false;
    executor.post([&] { inside = executor.isCurrent(); });
    EXPECT_FALSE(executor.isCurrent());
    executor.runUntilIdle();
    EXPECT_TRUE(inside);
}

TEST(ExecutorTests, MainIsSelectedExplicitly) {
    ManualExecutor executor;
    Executor::setMain(nullptr);
    EXPECT_FALSE(Executor::hasMain());
    EXPECT_THROW(Executor::main(), std::logic_error);
    Executor::setMain(&executor);
    EXPECT_EQ(&Executor::main(), &executor);
    // The selection is process-wide and points to a local, so it must be cleared before that
    // executor is destroyed.
    Executor::setMain(nullptr);
}

TEST(StrandTests, RunsJobsOneAtATimeInOrderOnAPool) {
    ThreadPool pool(4);
    Strand strand(pool);
    constexpr int kJobs = 500;
    std::vector<int> order;
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    std::promise<void> finished;
    for (int i = 0; i < kJobs; ++i) {
        strand.post([&, i] {
            // active counts the jobs inside this body. A previous value other than 0 means two of
            // them ran at once.
            if (active.fetch_add(1) != 0) {
                overlapped = true;
            }
            EXPECT_TRUE(strand.isCurrent());
            order.push_back(i); // unguarded on purpose: the strand is the guard
            active.fetch_sub(1);
            // Job 499 was posted last, so on a strand that keeps its order the 499 before it have
            // finished when the test thread is released.
            if (i == kJobs - 1) {
                finished.set_value();
            }
        });
    }
    finished.get_future().wait();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_FALSE(strand.isCurrent());
}

TEST(StrandTests, TimersGoThroughTheUnderlyingClock) {
    ManualExecutor executor;
    Strand strand(executor);
    bool fired = false;
    // The strand has no clock of its own: advancing the executor beneath makes the timer due, yet
    // the job still counts as running on the strand.
    strand.postAt(strand.now() + 10s, [&] { fired = strand.isCurrent(); });
    executor.advanceBy(9s);
    EXPECT_FALSE(fired);
    executor.advanceBy(1s);
    EXPECT_TRUE(fired);
}

TEST(StrandTests, TimersOnAPoolRunInTimeThenPostingOrder) {
    ThreadPool pool(4);
    Strand strand(pool);
    // Each round mixes both rules. Timers 0 to 7 share one deadline and must keep posting order; 8
    // to 15 follow in steps of 100us, from at + 100us to at + 800us. The index is therefore also
    // the expected position.
    constexpr int kEqual = 8;
    constexpr int kIncreasing = 8;
    constexpr int kTimers = kEqual + kIncreasing;
    int disordered = 0;
    // With four workers a wrong order may show only now and then, hence the repetition.
    for (int round = 0; round < 50; ++round) {
        std::vector<int> order; // touched only on the strand
        std::promise<void> finished;
        const auto at = strand.now() + 5ms;
        auto record = [&](int i) {
            // i is copied because the outer parameter is gone when the timer runs. The rest is the
            // round's own state, which stays until the sixteenth job ends the wait below.
            return [&, i] {
                order.push_back(i);
                if (order.size() == kTimers) {
                    finished.set_value();
                }
            };
        };
        for (int i = 0; i < kEqual; ++i) {
            strand.postAt(at, record(i));
        }
        for (int i = kEqual; i < kTimers; ++i) {
            strand.postAt(at + (i - kEqual + 1) * 100us, record(i));
        }
        finished.get_future().wait();
        for (int i = 0; i < kTimers; ++i) {
            if (order[static_cast<std::size_t>(i)] != i) {
                ++disordered;
                // A round counts once, however many of its entries are misplaced.
                break;
            }
        }
    }
    EXPECT_EQ(disordered, 0) << "rounds out of order, of 50";
}

TEST(ThreadPoolTests, RunsJobsOnWorkersAndFiresTimers) {
    ThreadPool pool(2);
    EXPECT_EQ(pool.size(), 2u);
    std::promise<std::pair<bool, std::thread::id>> ran;
    const auto start = pool.now();
    pool.postAt(start + 20ms, [&] {
        // Both facts are taken on the thread that runs the timer and carried back through the
        // future for comparison.
        ran.set_value({pool.isCurrent(), std::this_thread::get_id()});
    });
    const auto [onPool, thread] = ran.get_future().get();
    EXPECT_TRUE(onPool);
    EXPECT_NE(thread, std::this_thread::get_id());
    // Real time gives a lower bound only: a timer may run late but not early.
    EXPECT_GE(pool.now() - start, 20ms);
    EXPECT_FALSE(pool.isCurrent());
}

TEST(RunLoopExecutorTests, RunsPostedJobsOnTheCallingThreadUntilStopped) {
    RunLoopExecutor loop;
    std::vector<int> order;
    std::thread poster([&] {
        loop.post([&] { order.push_back(1); });
        loop.post([&] {
            EXPECT_TRUE(loop.isCurrent());
            order.push_back(2);
        });
        loop.postAt(loop.now() + 10ms, [&] {
            order.push_back(3);
            // Stopping from the latest job makes run() return after all three have been recorded.
            loop.stop();
        });
    });
    loop.run();
    poster.join();
    EXPECT_EQ(order, (std::vector{1, 2, 3}));
    EXPECT_FALSE(loop.isCurrent());
}

// A cancelled timer never runs and its job (with what it holds) is gone at once; a fired timer
// or an empty key cannot be cancelled.
TEST(TimerKeyTests, ACancelledTimerNeverRunsOnAnyExecutor) {
    // with builds an executor, lends it to the test body and tears it down again, so each kind can
    // add its own setup, such as a thread that runs the loop.
    struct Rig {
        const char* name;
        std::function<void(const std::function<void(Executor&)>&)> with;
        // Lets real time pass beyond the test's timers (a no-op in virtual time).
        std::function<void(Executor&)> settle;
    };
    // Far enough ahead that a loaded machine (the thread sanitizer's twenty runs in parallel)
    // cannot let it fall due between posting and cancelling.
    constexpr auto kDue = 250ms;
    auto realSettle = [kDue](Executor& e) {
        std::promise<void> passed;
        // This timer is posted after the cancelled one and lies 30ms beyond its deadline, so once
        // it has fired, a timer that was still queued would have had its turn.
        e.postAt(e.now() + kDue + 30ms, [&passed] { passed.set_value(); });
        passed.get_future().wait();
    };
    const std::vector<Rig> rigs = {
        {"ManualExecutor",
         [](const auto& body) {
             ManualExecutor e;
             body(e);
             e.advanceBy(1s);
         },
         [](Executor&) {}},
        {"Strand(ManualExecutor)",
         [](const auto& body) {
             ManualExecutor e;
             Strand strand(e);
             body(strand);
             e.advanceBy(1s);
             EXPECT_FALSE(e.nextTimer().has_value());
         },
         [](Executor&) {}},
        {"ThreadPool(2)",
         [](const auto& body) {
             ThreadPool pool(2);
             body(pool);
         },
         realSettle},
        {"Strand(ThreadPool(2))",
         [](const auto& body) {
             ThreadPool pool(2);
             Strand strand(pool);
             body(strand);
         },
         realSettle},
        {"RunLoopExecutor",
         [](const auto& body) {
             RunLoopExecutor loop;
             // run() blocks, so it gets its own thread while the body posts and cancels from the
             // test thread; stop() is what lets join() return.
             std::thread runner([&loop] { loop.run(); });
             body(loop);
             loop.stop();
             runner.join();
         },
         realSettle},
    };
    for (const Rig& rig : rigs) {
        rig.with([&rig, kDue](Executor& e) {
            std::atomic<int> ran{0};
            auto held = std::make_shared<int>(0);
            const std::weak_ptr<int> watch = held;
            const auto key = e.postAtCancellable(e.now() + kDue, [&ran, held] { ran += 1; });
            // From here the job holds the last strong reference. watch expiring after the cancel
            // therefore shows that the job itself was destroyed, not just marked as cancelled.
            held.reset();
            EXPECT_TRUE(key) << rig.name;
            EXPECT_TRUE(e.cancelTimer(key)) << rig.name;
            EXPECT_TRUE(watch.expired()) << rig.name;
            EXPECT_FALSE(e.cancelTimer(key)) << rig.name;
            EXPECT_FALSE(e.cancelTimer({})) << rig.name;
            rig.settle(e);
            EXPECT_EQ(ran.load(), 0) << rig.name;
        });
    }
}

// A job that records whether it ran and, through what it holds, whether it was destroyed.
struct Tracked {
    std::atomic<bool> ran{false};
    std::shared_ptr<int> held = std::make_shared<int>(0);
    // The job keeps a bare this, so a Tracked must outlive any job that may still run. h is the
    // extra owner that destroyed() looks for.
    Executor::Job job() {
        return [this, h = held] { ran = true; };
    }
    // The count is at least 2 while a job exists and falls back to 1 with the last copy. It is
    // also 1 before job() is first called, so the answer has meaning only after that.
    bool destroyed() const { return held.use_count() == 1; }
};

TEST(ShutdownTests, AThreadPoolRefusesLatePostsAndCancelsWhatWasQueued) {
    ThreadPool pool(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy;
    // Both workers are held, so what follows stays queued.
    std::atomic<int> holding{0};
    for (int i = 0; i < 2; ++i) {
        pool.post([&, released] {
            // Only the job that brings the count to 2 signals, since a promise can be set once.
            if (++holding == 2) {
                busy.set_value();
            }
            released.wait();
        });
    }
    busy.get_future().wait();
    Tracked queued;
    Tracked timer;
    Tracked late;
    pool.post(queued.job());
    pool.postAt(pool.now() + 1h, timer.job());
    // shutdown() blocks until the held workers finish, so it runs on a second thread while this
    // one watches the queue being dropped.
    std::thread shutter([&pool] { pool.shutdown(); });
    // shutdown() drops the queue at once, then waits for the running jobs.
    while (!queued.destroyed() || !timer.destroyed()) {
        std::this_thread::yield();
    }
    // The workers are still held, so the pool is in the middle of shutting down: a late job is
    // destroyed without running, and the cancellable form returns an empty key.
    pool.post(late.job());
    EXPECT_TRUE(late.destroyed());
    EXPECT_FALSE(pool.postAtCancellable(pool.now(), late.job()));
    release.set_value();
    shutter.join();
    pool.shutdown(); // idempotent
    EXPECT_FALSE(queued.ran || timer.ran || late.ran);
}

TEST(ShutdownTests, AThreadPoolCannotBeShutDownFromItsOwnWorker) {
    ThreadPool pool(1);
    std::promise<bool> threw;
    pool.post([&] {
        try {
            // A worker that waited for itself to finish would never return, so the call throws.
            // The result goes back through the promise because it arises on the worker.
            pool.shutdown();
            threw.set_value(false);
        } catch (const std::logic_error&) {
            threw.set_value(true);
        }
    });
    EXPECT_TRUE(threw.get_future().get());
}

TEST(ShutdownTests, ARunLoopShutDownFromItsOwnJobEndsAndRefusesLatePosts) {
    RunLoopExecutor loop;
    Tracked next;
    Tracked timer;
    Tracked late;
    // next and timer are queued before shutdown() and dropped by it, while late comes after it and
    // is refused. All three jobs are destroyed without having run.
    loop.post([&] {
        loop.post(next.job());
        loop.postAt(loop.now() + 1h, timer.job());
        loop.shutdown();
        loop.post(late.job());
    });
    loop.run(); // returns after the shutting job
    loop.run(); // and at once from now on
    EXPECT_TRUE(next.destroyed() && timer.destroyed() && late.destroyed());
    EXPECT_FALSE(next.ran || timer.ran || late.ran);
}

} // namespace
} // namespace orlune
