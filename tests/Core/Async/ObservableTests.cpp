#include "Core/Async/Observable.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

TEST(ObservableTests, NotifiesOnlyOnARealChange) {
    Observable<std::string> title("Untitled");
    std::vector<std::string> seen;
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
        subscription = shortLived.observe([](const int&) {});
    }
    subscription.cancel();
    SUCCEED();
}

} // namespace
} // namespace orlune
