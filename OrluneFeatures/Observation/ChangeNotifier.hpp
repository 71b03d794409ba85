#pragma once

#include "Core/Async/Subscription.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orlune {

// Tells observers which property of an observable model changed, so a view re-reads only what
// it shows. The model decides when a write counts as a change (most notify only when the new
// value differs) and calls notify() after storing it. Observers run on the thread that called
// notify(), in subscription order, outside any lock; an observer may end subscriptions, its own
// included, or change the model from its callback.
template <class Property>
class ChangeNotifier {
public:
    using Observer = std::function<void(Property)>;

    ChangeNotifier()
        : state_(std::make_shared<State>()) {}
    ChangeNotifier(const ChangeNotifier&) = delete;
    ChangeNotifier& operator=(const ChangeNotifier&) = delete;

    // Calls `observer` after every change from now on. Ends with the returned Subscription,
    // which may outlive the notifier. Thread-safe.
    Subscription observe(Observer observer) {
        std::uint64_t id = 0;
        {
            std::lock_guard lock(state_->mutex);
            id = state_->nextId++;
            state_->observers.emplace(id, std::make_shared<Observer>(std::move(observer)));
        }
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                state->observers.erase(id);
            }
        });
    }

    // Tells every observer still subscribed that `property` changed.
    void notify(Property property) const {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> observers;
        {
            std::lock_guard lock(state_->mutex);
            observers.assign(state_->observers.begin(), state_->observers.end());
        }
        for (const auto& [id, observer] : observers) {
            if (stillSubscribed(id)) {
                (*observer)(property);
            }
        }
    }

private:
    struct State {
        std::mutex mutex;
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::shared_ptr<Observer>> observers;
    };

    bool stillSubscribed(std::uint64_t id) const {
        std::lock_guard lock(state_->mutex);
        return state_->observers.contains(id);
    }

    std::shared_ptr<State> state_;
};

} // namespace orlune
