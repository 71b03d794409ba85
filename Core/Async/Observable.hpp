#pragma once

#include "Core/Async/Subscription.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orlune {

// A value that tells its observers when it changes, and only then (set() with an equal value
// is silent). Thread-safe. Deliveries never overlap: one set() call at a time delivers, outside
// the lock, to every observer in subscription order; a set() made meanwhile (from another
// thread, or from an observer) stores its value and returns, and the delivering call then
// delivers the newest value. So observers see values in the order they were stored, none is
// called from two threads at once, and once every set() has returned each observer's last value
// is get() (values overtaken before their delivery are skipped). An observer may cancel
// subscriptions or call set() from its callback. An exception from an observer ends the
// delivery and leaves the set() call that was delivering.
template <class T>
class Observable {
public:
    using Observer = std::function<void(const T&)>;

    explicit Observable(T initial = T{})
        : state_(std::make_shared<State>(std::move(initial))) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    // The newest stored value (which observers may still be about to receive).
    T get() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    // Stores `value` and has the observers notified if it differs; returns whether it did.
    bool set(T value) {
        const std::shared_ptr<State> state = state_;
        std::unique_lock lock(state->mutex);
        if (state->value == value) {
            return false;
        }
        state->value = std::move(value);
        ++state->version;
        if (state->delivering) {
            return true; // the delivering call passes it on
        }
        deliver(*state, lock);
        return true;
    }

    // Calls `observer` after every change (not with the current value), on the thread that
    // delivers. Ends with the returned Subscription, which may outlive the Observable; its
    // cancel() waits for the observer's callback running on another thread, and returns at once
    // from inside a callback of this Observable.
    Subscription observe(Observer observer) {
        std::uint64_t id = 0;
        {
            std::lock_guard lock(state_->mutex);
            id = state_->nextId++;
            state_->observers.emplace(id, std::make_shared<Entry>(std::move(observer)));
        }
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock()) {
                unsubscribe(*state, id);
            }
        });
    }

private:
    struct Entry {
        explicit Entry(Observer o)
            : callback(std::move(o)) {}
        Observer callback;
        bool cancelled = false;
        bool running = false;
    };

    struct State {
        explicit State(T v)
            : value(std::move(v)) {}
        std::mutex mutex;
        std::condition_variable callbackEnded;
        T value;
        std::uint64_t version = 0;
        bool delivering = false;
        std::thread::id deliverer;
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::shared_ptr<Entry>> observers;
    };

    // Called with the lock held and nobody delivering; returns with the lock held.
    static void deliver(State& state, std::unique_lock<std::mutex>& lock) {
        state.delivering = true;
        state.deliverer = std::this_thread::get_id();
        T current = state.value;
        for (;;) {
            const std::uint64_t version = state.version;
            std::vector<std::shared_ptr<Entry>> entries;
            entries.reserve(state.observers.size());
            for (const auto& [id, entry] : state.observers) {
                entries.push_back(entry);
            }
            for (const auto& entry : entries) {
                if (entry->cancelled) {
                    continue;
                }
                entry->running = true;
                lock.unlock();
                try {
                    entry->callback(current);
                } catch (...) {
                    lock.lock();
                    callbackDone(state, *entry);
                    state.delivering = false;
                    state.deliverer = {};
                    throw;
                }
                lock.lock();
                callbackDone(state, *entry);
            }
            if (state.version == version || state.value == current) {
                break;
            }
            current = state.value;
        }
        state.delivering = false;
        state.deliverer = {};
    }

    static void callbackDone(State& state, Entry& entry) {
        entry.running = false;
        if (entry.cancelled) {
            state.callbackEnded.notify_all();
        }
    }

    static void unsubscribe(State& state, std::uint64_t id) {
        std::shared_ptr<Entry> entry;
        std::unique_lock lock(state.mutex);
        const auto it = state.observers.find(id);
        if (it == state.observers.end()) {
            return;
        }
        entry = it->second;
        state.observers.erase(it);
        entry->cancelled = true;
        // On the delivering thread the running callback is up this call's stack: no wait.
        if (state.deliverer != std::this_thread::get_id()) {
            state.callbackEnded.wait(lock, [&entry] { return !entry->running; });
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace orlune
