#pragma once

#include "Core/Engines/ModelAvailability.hpp"

#include <functional>
#include <mutex>
#include <vector>

namespace orlune {

// The observers of one streaming model preparation: every state it publishes goes to the
// functions its callers passed in. Thread-safe; observers are called outside the lock, on the
// publishing thread (the manager's task, or the kit's download context for progress).
class SpeechModelStateBroadcaster {
public:
    using State = ModelAvailability::Lifecycle;
    using Observer = std::function<void(const State&)>;

    void addObserver(Observer observer);
    // Calls every observer present when the publish began, in the order they were added.
    void publish(const State& state) const;
    void removeAllObservers();
    std::size_t count() const;

private:
    mutable std::mutex lock_;
    std::vector<Observer> observers_;
};

} // namespace orlune
