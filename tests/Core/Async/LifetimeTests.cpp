/*
 * Checks when a task lets go of what its frame holds: at normal completion, on cancellation, when
 * a Child leaves scope and when a race ends. Objects report their own destruction, either into an
 * ordered event list or by raising an atomic flag. The first tests use virtual time on one thread
 * and compare the exact order of events. The last one repeats four endings on a manual executor, a
 * pool and a strand, and demands that the flags are up as soon as the handle reports done.
 */
#include "Core/Async/Child.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/Race.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/Strand.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Async/ThreadPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

struct Events {
    std::vector<std::string> list;
};

// A service whose operations keep it alive, and whose poll loop does not.
class Poller : public std::enable_shared_from_this<Poller> {
public:
    explicit Poller(Events& events)
        : events_(events) {}
    ~Poller() { events_.list.push_back("poller destroyed"); }

    // Not a coroutine itself: the task is lazy, so the strong reference is taken here, when the
    // caller asks, and handed to the task as a parameter.
    Task<int> fetch() { return fetch(shared_from_this()); }

    // Static and given a weak_ptr, so the sleeping frame does not own the poller. events comes
    // separately because the last entry is written when the poller no longer exists.
    static Task<void> poll(std::weak_ptr<Poller> weak, Events& events) {
        for (;;) {
            co_await sleepFor(400ms);
            // This strong reference lasts for one pass and is dropped before the next sleep. Held
            // across the sleep, it would keep the poller alive and the loop would never end.
            auto self = weak.lock();
            if (!self) {
                events.list.push_back("poll ended");
                co_return;
            }
            ++self->ticks_;
        }
    }

    int ticks() const { return ticks_; }

private:
    // self is a parameter and so lives in the coroutine frame; the poller stays valid through the
    // sleep even if its owner has let go.
    static Task<int> fetch(std::shared_ptr<Poller> self) {
        co_await sleepFor(1s);
        self->events_.list.push_back("fetched");
        co_return 1;
    }

    // The destructor writes here, so the Events must outlive every poller that refers to it.
    Events& events_;
    int ticks_ = 0;
};

class LifetimeTests : public ::testing::Test {
protected:
    ManualExecutor executor;
    Events events;
};

TEST_F(LifetimeTests, AnOperationKeepsItsServiceAliveUntilItFinishes) {
    auto poller = std::make_shared<Poller>(events);
    const std::weak_ptr<Poller> watch = poller;
    Handle<int> handle = spawn(executor, poller->fetch());
    poller.reset(); // the owner lets go mid-operation
    executor.runUntilIdle();
    EXPECT_FALSE(watch.expired());
    executor.advanceBy(1s);
    EXPECT_EQ(handle.get(), 1);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(events.list, (std::vector<std::string>{"fetched", "poller destroyed"}));
}

TEST_F(LifetimeTests, APollLoopHoldingAWeakReferenceEndsWithItsOwner) {
    auto poller = std::make_shared<Poller>(events);
    Handle<void> loop = spawn(executor, Poller::poll(poller, events));
    // The loop wakes at 400, 800 and 1200ms, which gives three ticks.
    executor.advanceBy(1200ms);
    EXPECT_EQ(poller->ticks(), 3);
    poller.reset();
    EXPECT_EQ(events.list, std::vector<std::string>{"poller destroyed"});
    // The poller died at once on reset(), but the loop notices at its next wake, at 1600ms.
    executor.advanceBy(400ms);
    EXPECT_TRUE(loop.done());
    EXPECT_EQ(events.list.back(), "poll ended");
}

// Records its destruction, to see which frame let go of it when.
struct Probe {
    Probe(Events& e, std::string n)
        : events(e)
        , name(std::move(n)) {}
    ~Probe() { events.list.push_back(name + " released"); }
    Events& events;
    std::string name;
};

// The probe is held and not used: its release marks the moment the frame lets go of its
// parameters.
Task<void> holding([[maybe_unused]] std::shared_ptr<Probe> probe, std::chrono::seconds d) {
    co_await sleepFor(d);
}

TEST_F(LifetimeTests, ChildFramesAreReleasedBeforeTheParentCompletes) {
    auto parent = [](Events& e) -> Task<void> {
        // The child would sleep until 5s but the parent ends at 1s. Leaving the scope must
        // therefore cancel it, and its capture goes after the parent's last statement without the
        // clock ever reaching 5s.
        Child<void> child(holding(std::make_shared<Probe>(e, "child capture"), 5s));
        co_await sleepFor(1s);
        e.list.push_back("parent done");
    };
    Handle<void> handle = spawn(executor, parent(events));
    executor.advanceBy(1s);
    ASSERT_TRUE(handle.done());
    EXPECT_EQ(events.list, (std::vector<std::string>{"parent done", "child capture released"}));
}

TEST_F(LifetimeTests, AFinishedTaskReleasesWhatItCapturedEvenWhileHandlesRemain) {
    auto probe = std::make_shared<Probe>(events, "capture");
    // Moved in, so the test keeps no reference and the task alone decides when the probe goes. The
    // handle is still in scope at the check.
    Handle<void> handle = spawn(executor, holding(std::move(probe), 1s));
    executor.advanceBy(1s);
    EXPECT_TRUE(handle.done());
    EXPECT_EQ(events.list, std::vector<std::string>{"capture released"});
}

TEST_F(LifetimeTests, ACancelledTaskReleasesWhatItCaptured) {
    Handle<void> handle =
        spawn(executor, holding(std::make_shared<Probe>(events, "capture"), 1800s));
    executor.runUntilIdle();
    EXPECT_TRUE(events.list.empty());
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(events.list, std::vector<std::string>{"capture released"});
}

// Whoever sees a task finished may free what its parameters point into, so a parameter must be
// gone by then: before done() is true, before a Child's parent resumes or completes, before a
// race returns. On one thread the order hides; on a pool another worker sees the end at once.
struct Released {
    std::atomic<bool> flag{false};
    // Pairs with the release store in ~Parameter: whoever sees the flag also sees what the
    // destroying thread wrote before it.
    bool seen() const { return flag.load(std::memory_order_acquire); }
};

struct Parameter {
    explicit Parameter(Released& r)
        : released(r) {}
    ~Parameter() { released.flag.store(true, std::memory_order_release); }
    Released& released;
};

std::shared_ptr<Parameter> parameter(Released& r) {
    return std::make_shared<Parameter>(r);
}

Task<int> quick([[maybe_unused]] std::shared_ptr<Parameter> p) {
    co_return 1;
}

Task<int> waitsAnHour([[maybe_unused]] std::shared_ptr<Parameter> p) {
    co_await sleepFor(1h);
    co_return 2;
}

Task<bool> spawnedTask([[maybe_unused]] std::shared_ptr<Parameter> p) {
    co_return true;
}

Task<bool> awaitsItsChild(Released& r) {
    Child<int> child(quick(parameter(r)));
    co_await child;
    // Sampled right after the child was awaited, so a release that came too late shows in the
    // result even if the flag is up by the time the test looks.
    co_return r.seen();
}

Task<bool> leavesItsChild(Released& r) {
    Child<int> child(waitsAnHour(parameter(r)));
    // The child still has an hour to sleep and is cancelled as the scope closes. The task cannot
    // look at the flag after its own end, so it returns true and leaves that check to the test.
    co_return true;
}

Task<bool> races(Released& winner, Released& loser) {
    // The two flags cover different endings: the winner's parameter goes because its task
    // completed, the loser's because its sleep was cancelled.
    co_await raceFirst(quick(parameter(winner)), waitsAnHour(parameter(loser)));
    co_return winner.seen() && loser.seen();
}

// Runs tasks on one kind of executor and waits for them from the test thread.
class Rig {
public:
    virtual ~Rig() = default;
    virtual Executor& executor() = 0;
    virtual void waitUntilDone(const Handle<bool>& handle) = 0;
};

class ManualRig final : public Rig {
public:
    Executor& executor() override { return executor_; }
    void waitUntilDone(const Handle<bool>& handle) override {
        // Nothing runs on this executor by itself, so waiting means driving it. One pass must be
        // enough, as the cases need no virtual time.
        executor_.runUntilIdle();
        ASSERT_TRUE(handle.done());
    }

private:
    ManualExecutor executor_;
};

class PoolRig : public Rig {
public:
    Executor& executor() override { return pool_; }
    void waitUntilDone(const Handle<bool>& handle) override {
        // Polls rather than blocks, so the test looks at the flags as soon as possible after
        // done() turns true, while a late release can still be caught.
        while (!handle.done()) {
            std::this_thread::yield();
        }
    }

protected:
    ThreadPool pool_{4};
};

class StrandRig final : public PoolRig {
public:
    Executor& executor() override { return strand_; }

private:
    // pool_ belongs to the base class, so it is built before the strand and destroyed after it.
    Strand strand_{pool_};
};

struct RigKind {
    const char* name;
    // One thread gives the same order on each run, so one round will do; on the pools the
    // interleaving varies, so they get a thousand.
    int rounds;
    std::function<std::unique_ptr<Rig>()> make;
};

struct LifetimeCase {
    const char* name;
    // Starts the case; every flag must be set once the handle is done.
    std::function<Handle<bool>(Executor&, Released&, Released&)> start;
};

TEST(LifetimeThreadTests, ParametersAreReleasedBeforeAnyoneSeesTheTaskEnd) {
    const std::vector<RigKind> rigs = {
        {"ManualExecutor", 1, [] { return std::make_unique<ManualRig>(); }},
        {"ThreadPool(4)", 1000, [] { return std::make_unique<PoolRig>(); }},
        {"Strand(ThreadPool(4))", 1000, [] { return std::make_unique<StrandRig>(); }},
    };
    const std::vector<LifetimeCase> cases = {
        {"a spawned task, before done()",
         [](Executor& e, Released& a, Released& b) {
             // This case has one parameter to watch. The other flag is raised by hand so that the
             // shared check on both can pass.
             b.flag = true;
             return spawn(e, spawnedTask(parameter(a)));
         }},
        {"an awaited child, before its parent resumes",
         [](Executor& e, Released& a, Released& b) {
             b.flag = true;
             return spawn(e, awaitsItsChild(a));
         }},
        {"a child left at scope exit, before its parent completes",
         [](Executor& e, Released& a, Released& b) {
             b.flag = true;
             return spawn(e, leavesItsChild(a));
         }},
        {"a race's winner and loser, before the race returns",
         [](Executor& e, Released& a, Released& b) { return spawn(e, races(a, b)); }},
    };
    for (const RigKind& kind : rigs) {
        const std::unique_ptr<Rig> rig = kind.make();
        for (const LifetimeCase& c : cases) {
            int late = 0;
            for (int round = 0; round < kind.rounds; ++round) {
                Released a;
                Released b;
                const Handle<bool> handle = c.start(rig->executor(), a, b);
                rig->waitUntilDone(handle);
                // Read directly after the wait, before a slow release can catch up. handle.get()
                // adds what the task itself saw from inside.
                const bool releasedInTime = a.seen() && b.seen();
                if (!releasedInTime || !handle.get()) {
                    ++late;
                }
                // Wait out a late release before the flags go away.
                while (!a.seen() || !b.seen()) {
                    std::this_thread::yield();
                }
            }
            EXPECT_EQ(late, 0) << c.name << " on " << kind.name << ", " << kind.rounds << " rounds";
        }
    }
}

} // namespace
} // namespace orlune
