#include "OrluneSpeech/Streaming/SpeechModelStateBroadcaster.hpp"

namespace orlune {

void SpeechModelStateBroadcaster::addObserver(Observer observer) {
    std::lock_guard lock(lock_);
    observers_.push_back(std::move(observer));
}

void SpeechModelStateBroadcaster::publish(const State& state) const {
    std::vector<Observer> observers;
    {
        std::lock_guard lock(lock_);
        observers = observers_;
    }
    for (const Observer& observer : observers) {
        observer(state);
    }
}

void SpeechModelStateBroadcaster::removeAllObservers() {
    std::lock_guard lock(lock_);
    observers_.clear();
}

std::size_t SpeechModelStateBroadcaster::count() const {
    std::lock_guard lock(lock_);
    return observers_.size();
}

} // namespace orlune
