/*
 * Checks that ObservationRegistrar calls just the observers of the notified property, lets an
 * observer notify another property from its callback, and tolerates subscriptions that end after
 * it is gone.
 */
#include "Core/Async/ObservationRegistrar.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

enum class Field { title, body };

TEST(ObservationRegistrarTests, EachPropertyReachesOnlyItsObserversUntilTheyStop) {
    ObservationRegistrar<Field> registrar;
    std::vector<std::string> seen;
    Subscription title = registrar.observe(Field::title, [&] { seen.push_back("title"); });
    const Subscription body = registrar.observe(Field::body, [&] { seen.push_back("body"); });
    registrar.notify(Field::title);
    registrar.notify(Field::title);
    registrar.notify(Field::body);
    title.cancel();
    registrar.notify(Field::title);
    EXPECT_EQ(seen, (std::vector<std::string>{"title", "title", "body"}));
}

TEST(ObservationRegistrarTests, AnObserverMayNotifyAgainAndASubscriptionMayOutliveIt) {
    auto registrar = std::make_unique<ObservationRegistrar<Field>>();
    int bodies = 0;
    const Subscription cascade =
        registrar->observe(Field::title, [&] { registrar->notify(Field::body); });
    const Subscription counting = registrar->observe(Field::body, [&] { ++bodies; });
    registrar->notify(Field::title);
    EXPECT_EQ(bodies, 1);
    std::optional<Subscription> late = registrar->observe(Field::body, [] {});
    // The subscriptions cascade and counting end later still, when the test returns, so all three
    // outlive the registrar.
    registrar.reset();
    late.reset(); // ending it after the registrar went is harmless
}

} // namespace
} // namespace orlune
