#pragma once

#include "Core/Async/Subscription.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace orlune {

// A value that tells its observers when it changes, and only then (set() with an equal value
// is silent). Thread-safe; observers run on the thread that called set(), outside the lock, in
// subscription order. An observer may cancel subscriptions or call set() from its callback.
template <class T>
class Observable {
public:
    using Observer = std::function<void(const T&)>;

    explicit Observable(T initial = T{})
        : state_(std::make_shared<State>(std::move(initial))) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    T get() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    // Stores `value` and notifies the observers if it differs; returns whether it did.
    bool set(T value) {
        std::vector<std::shared_ptr<Observer>> observers;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->value == value) {
                return false;
            }
            state_->value = std::move(value);
            observers.reserve(state_->observers.size());
            for (const auto& [id, observer] : state_->observers) {
                observers.push_back(observer);
            }
            value = state_->value;
        }
        for (const auto& observer : observers) {
            if (stillSubscribed(observer)) {
                (*observer)(value);
            }
        }
        return true;
    }

    // Calls `observer` after every change (not with the current value). Ends with the
    // returned Subscription; the Subscription may outlive the Observable.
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

private:
    struct State {
        explicit State(T v)
            : value(std::move(v)) {}
        std::mutex mutex;
        T value;
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::shared_ptr<Observer>> observers;
    };

    bool stillSubscribed(const std::shared_ptr<Observer>& observer) const {
        std::lock_guard lock(state_->mutex);
        for (const auto& [id, o] : state_->observers) {
            if (o == observer) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<State> state_;
};

} // namespace orlune
