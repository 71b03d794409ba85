/*
 * Checks that an Observable notifies on real changes only, keeps nested and concurrent sets in
 * order, and stops calling an observer once its Subscription has ended. The single-threaded cases
 * log each callback and compare the exact sequence. The threaded ones use barriers and promises to
 * force the overlap they are about: two racing sets, and a cancel() issued while the callback is
 * running elsewhere.
 */
#include "Core/Async/Observable.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

TEST(ObservableTests, NotifiesOnlyOnARealChange) {
    Observable<std::string> title("Untitled");
    std::vector<std::string> seen;
    // Subscribing delivers nothing by itself: the first entry in seen is "Groceries", not the
    // initial "Untitled".
    const Subscription subscription =
        title.observe([&](const std::string& v) { seen.push_back(v); });
    EXPECT_FALSE(title.set("Untitled"));
    EXPECT_TRUE(title.set("Groceries"));
    EXPECT_FALSE(title.set("Groceries"));
    EXPECT_TRUE(title.set("Untitled"));
    EXPECT_EQ(seen, (std::vector<std::string>{"Groceries", "Untitled"}));
    EXPECT_EQ(title.get(), "Untitled");
}

TEST(ObservableTests, AnEndedSubscriptionIsSilent) {
    Observable<int> level(0);
    int calls = 0;
    Subscription subscription = level.observe([&](const int&) { ++calls; });
    level.set(1);
    subscription.cancel();
    level.set(2);
    EXPECT_EQ(calls, 1);
}

TEST(ObservableTests, ObserversMayUnsubscribeOthersAndSetAgainWhileNotified) {
    Observable<int> value(0);
    std::vector<std::string> calls;
    std::optional<Subscription> second;
    const Subscription first = value.observe([&](const int& v) {
        calls.push_back("first " + std::to_string(v));
        // Runs before second has had its turn with 1, so no "second" line may appear although both
        // were subscribed when set(1) began. In the nested round the optional is already empty and
        // this does nothing.
        second.reset();
        if (v == 1) {
            value.set(2);
        }
    });
    second = value.observe([&](const int& v) { calls.push_back("second " + std::to_string(v)); });
    value.set(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "first 2"}));
    EXPECT_EQ(value.get(), 2);
}

TEST(ObservableTests, ASubscriptionMayOutliveTheObservable) {
    Subscription subscription;
    {
        Observable<int> shortLived(0);
        // Moved into the outer variable, so the later cancel() runs when the observable is already
        // destroyed.
        subscription = shortLived.observe([](const int&) {});
    }
    subscription.cancel();
    SUCCEED();
}

TEST(ObservableTests, ASetFromAnObserverReachesEveryObserverAfterTheCurrentValue) {
    Observable<int> value(0);
    std::vector<std::string> calls;
    const Subscription first = value.observe([&](const int& v) {
        calls.push_back("first " + std::to_string(v));
        if (v == 1) {
            value.set(2);
        }
    });
    const Subscription second =
        value.observe([&](const int& v) { calls.push_back("second " + std::to_string(v)); });
    value.set(1);
    // Delivering 2 from inside the nested set() would give second 2 and then 1, leaving it with an
    // outdated value; the nested round therefore has to follow the current one.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1", "first 2", "second 2"}));
}

TEST(ObservableTests, AnObserverMayEndItsOwnSubscriptionFromItsCallback) {
    Observable<int> value(0);
    int calls = 0;
    std::optional<Subscription> own;
    own = value.observe([&](const int&) {
        ++calls;
        own.reset(); // returns at once: the running callback is this one
    });
    value.set(1);
    value.set(2);
    EXPECT_EQ(calls, 1);
}

TEST(ObservableThreadTests, AfterConcurrentSetsEveryObserverLastSawTheStoredValue) {
    Observable<int> value(0);
    std::mutex mutex;
    int last = 0;
    const Subscription subscription = value.observe([&](const int& v) {
        std::lock_guard lock(mutex);
        last = v;
    });
    constexpr int kRounds = 3000;
    // Three parties: both setters and the test thread. Each round passes the barrier twice, once
    // to release the sets and once after both have returned.
    std::barrier sync(3);
    auto setter = [&](int offset) {
        for (int round = 0; round < kRounds; ++round) {
            sync.arrive_and_wait();
            // Round 0 stores 1 and 2, round 1 stores 3 and 4, so no value repeats and every set is
            // a real change.
            value.set(2 * round + offset);
            sync.arrive_and_wait();
        }
    };
    std::thread a(setter, 1);
    std::thread b(setter, 2);
    int stale = 0;
    for (int round = 0; round < kRounds; ++round) {
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        // Between this round's second barrier and the next round's first, both setters are
        // blocked, so last and the stored value can be compared without a set in between.
        std::lock_guard lock(mutex);
        if (last != value.get()) {
            ++stale;
        }
    }
    a.join();
    b.join();
    EXPECT_EQ(stale, 0) << "rounds, of " << kRounds;
}

// Written from two threads.
struct Events {
    void record(std::string event) {
        std::lock_guard lock(mutex);
        list.push_back(std::move(event));
    }
    std::mutex mutex;
    std::vector<std::string> list;
};

// An owner that ends its subscription in its destructor, as a view model does: once cancel()
// returns, its callback never runs on (or is still running in) the freed object.
class Watcher {
public:
    Watcher(Observable<int>& value, Events& events, std::shared_future<void> cancelling)
        : events_(events)
        , cancelling_(std::move(cancelling))
        , subscription_(value.observe([this](const int& v) { onChange(v); })) {}
    ~Watcher() {
        // Cancelling explicitly puts the wait before the "watcher destroyed" entry; left to the
        // member's own destructor, it would come after it.
        subscription_.cancel();
        events_.record("watcher destroyed");
    }

    std::future<void> entered() { return entered_.get_future(); }

private:
    void onChange(int v) {
        // A promise can be fulfilled only once, so a Watcher can take a single change.
        entered_.set_value();
        cancelling_.wait();
        // Gives the destroying thread time to get past cancel() if it does not wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seen_ = v;
        events_.record("callback ended");
    }

    Events& events_;
    std::promise<void> entered_;
    std::shared_future<void> cancelling_;
    int seen_ = 0;
    // Declared last so that it is initialised after the members onChange() uses, which may be
    // needed as soon as the subscription exists.
    Subscription subscription_;
};

TEST(ObservableThreadTests, CancelWaitsForACallbackRunningOnAnotherThread) {
    Observable<int> value(0);
    Events events;
    std::promise<void> cancelling;
    auto watcher = std::make_unique<Watcher>(value, events, cancelling.get_future().share());
    std::future<void> entered = watcher->entered();
    std::thread setter([&value] { value.set(1); });
    entered.wait();
    // Must come before reset(): the callback waits for this signal and cancel() waits for the
    // callback, so the opposite order would deadlock.
    cancelling.set_value();
    watcher.reset();
    setter.join();
    EXPECT_EQ(events.list, (std::vector<std::string>{"callback ended", "watcher destroyed"}));
}

} // namespace
} // namespace orlune
