#include "OrluneSpeech/System/SystemSpeechAssetStateBroadcaster.hpp"

namespace orlune {

void SystemSpeechAssetStateBroadcaster::add(Observer observer) {
    std::lock_guard lock(lock_);
    observers_.push_back(std::move(observer));
}

void SystemSpeechAssetStateBroadcaster::publish(const SystemSpeechAssetState& state) const {
    std::vector<Observer> copy;
    {
        std::lock_guard lock(lock_);
        copy = observers_;
    }
    for (const Observer& observer : copy) {
        observer(state);
    }
}

void SystemSpeechAssetStateBroadcaster::removeAll() {
    std::lock_guard lock(lock_);
    observers_.clear();
}

std::size_t SystemSpeechAssetStateBroadcaster::count() const {
    std::lock_guard lock(lock_);
    return observers_.size();
}

} // namespace orlune
