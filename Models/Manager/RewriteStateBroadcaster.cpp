#include "Models/Manager/RewriteStateBroadcaster.hpp"

namespace orlune {

void RewriteStateBroadcaster::add(Observer observer) {
    const std::lock_guard lock(mutex_);
    observers_.push_back(std::move(observer));
}

void RewriteStateBroadcaster::removeAll() {
    std::vector<Observer> removed;
    {
        const std::lock_guard lock(mutex_);
        removed.swap(observers_);
    }
}

void RewriteStateBroadcaster::publish(const RewriteModelState& state) const {
    std::vector<Observer> copy;
    {
        const std::lock_guard lock(mutex_);
        copy = observers_;
    }
    for (const Observer& observer : copy) {
        observer(state);
    }
}

std::size_t RewriteStateBroadcaster::count() const {
    const std::lock_guard lock(mutex_);
    return observers_.size();
}

} // namespace orlune
