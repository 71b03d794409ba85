#pragma once

#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Subscription.hpp"

#include <functional>
#include <utility>

namespace orlune {

// The change notifications of an online settings object whose properties are named by the enum
// `Property`: each property's own observers, and those of any change at all (what a reading
// interface's observeChanges hands out). Main thread only.
template <class Property>
class SettingsObservation {
public:
    SettingsObservation() = default;
    SettingsObservation(const SettingsObservation&) = delete;
    SettingsObservation& operator=(const SettingsObservation&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return properties_.observe(property, std::move(observer));
    }
    // Told of every notification, whatever the property.
    Subscription observeAny(std::function<void()> observer) const {
        return anyChange_.observe(0, std::move(observer));
    }

    void notify(Property property) {
        properties_.notify(property);
        anyChange_.notify(0);
    }
    // Stores `value` and notifies `property` only when it differs from what `field` holds.
    template <class T>
    void assign(T& field, T value, Property property) {
        if (field != value) {
            field = std::move(value);
            notify(property);
        }
    }

private:
    ObservationRegistrar<Property> properties_;
    ObservationRegistrar<int> anyChange_;
};

} // namespace orlune
