#include "Core/Async/Child.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/Task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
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

    static Task<void> poll(std::weak_ptr<Poller> weak, Events& events) {
        for (;;) {
            co_await sleepFor(400ms);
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
    static Task<int> fetch(std::shared_ptr<Poller> self) {
        co_await sleepFor(1s);
        self->events_.list.push_back("fetched");
        co_return 1;
    }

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
    executor.advanceBy(1200ms);
    EXPECT_EQ(poller->ticks(), 3);
    poller.reset();
    EXPECT_EQ(events.list, std::vector<std::string>{"poller destroyed"});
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

Task<void> holding([[maybe_unused]] std::shared_ptr<Probe> probe, std::chrono::seconds d) {
    co_await sleepFor(d);
}

TEST_F(LifetimeTests, ChildFramesAreReleasedBeforeTheParentCompletes) {
    auto parent = [](Events& e) -> Task<void> {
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

} // namespace
} // namespace orlune
