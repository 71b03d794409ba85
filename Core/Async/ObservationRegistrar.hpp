#pragma once

#include "Core/Async/Observable.hpp"
#include "Core/Async/Subscription.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace orlune {

// The change notifications of an observable object whose properties are named by the enum
// `Property`: the object stores its values itself and calls notify() for each property whose
// value it let through (or for every assignment, where a value cannot be compared). Views
// observe the properties they show and re-read them. Used from one thread (the main thread for
// view models); observers run inside notify(), in subscription order, and may end
// subscriptions or cause further notifications. A Subscription may outlive the registrar.
template <class Property>
class ObservationRegistrar {
public:
    ObservationRegistrar() = default;
    ObservationRegistrar(const ObservationRegistrar&) = delete;
    ObservationRegistrar& operator=(const ObservationRegistrar&) = delete;

    // Calls `observer` after every notification of `property` until the Subscription ends. Does
    // not change the observed object, so a read-only view may observe it too.
    Subscription observe(Property property, std::function<void()> observer) const {
        return channel(property).observe(
            [observer = std::move(observer)](const std::uint64_t&) { observer(); });
    }

    // Tells the observers of `property` that it changed.
    void notify(Property property) {
        Observable<std::uint64_t>& changes = channel(property);
        changes.set(changes.get() + 1);
    }

private:
    Observable<std::uint64_t>& channel(Property property) const {
        auto& slot = channels_[property];
        if (!slot) {
            slot = std::make_unique<Observable<std::uint64_t>>(0);
        }
        return *slot;
    }

    mutable std::map<Property, std::unique_ptr<Observable<std::uint64_t>>> channels_;
};

} // namespace orlune
