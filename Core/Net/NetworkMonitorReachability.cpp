#include "Core/Net/NetworkMonitorReachability.hpp"

#include <string>

namespace orlune {

NetworkMonitorReachability::~NetworkMonitorReachability() {
    stop();
}

void NetworkMonitorReachability::start(std::function<void(bool)> onChange) {
    const std::lock_guard guard(lock_);
    if (monitor_) {
        return;
    }
    monitor_ = std::make_unique<GNetworkMonitorThread>(
        std::string(kQueueLabel),
        [callback = std::move(onChange)](GNetworkMonitorThread::State state) {
            if (callback) {
                callback(state.available);
            }
        });
}

void NetworkMonitorReachability::stop() {
    std::unique_ptr<GNetworkMonitorThread> running;
    {
        const std::lock_guard guard(lock_);
        running = std::move(monitor_);
    }
    // Destroyed outside the lock, so that a callback calling start() or stop() cannot deadlock.
    running.reset();
}

} // namespace orlune
