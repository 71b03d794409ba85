#pragma once

#include "Cleanup/RewriteModels/RewriteModelPreparing.hpp"

#include <cstddef>
#include <mutex>
#include <vector>

namespace orlune {

// The observers of one rewrite-model manager's current preparation. The lock guards only the
// list: publish() calls every observer outside it, in registration order, on the publishing
// thread, so an observer may register or clear observers itself. Thread-safe.
class RewriteStateBroadcaster {
public:
    using Observer = RewriteModelPreparing::StateObserver;

    void add(Observer observer);
    // Ends every subscription (a preparation ended, or the model was unloaded).
    void removeAll();
    void publish(const RewriteModelState& state) const;
    std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::vector<Observer> observers_;
};

} // namespace orlune
