#pragma once

#include "OrluneSpeech/System/SystemSpeechAssetState.hpp"

#include <functional>
#include <mutex>
#include <vector>

namespace orlune {

// The observers of the asset manager's states. Thread-safe; observers are called outside the
// lock, so one may add observers while it runs.
class SystemSpeechAssetStateBroadcaster {
public:
    using Observer = std::function<void(const SystemSpeechAssetState&)>;

    void add(Observer observer);
    // Calls every observer present when the publish began, in the order they were added.
    void publish(const SystemSpeechAssetState& state) const;
    void removeAll();
    std::size_t count() const;

private:
    mutable std::mutex lock_;
    std::vector<Observer> observers_;
};

} // namespace orlune
