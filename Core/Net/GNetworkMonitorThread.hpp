#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace orlune {

// GIO's network monitor on a thread of its own: a private GNetworkMonitor of the system's
// backend (NetworkManager, netlink or the portal) bound to a private GMainContext that this
// thread runs. Delivers the current state once, then every change, always on that thread.
// Destruction stops it: once the destructor returns, no callback runs (called from the
// callback itself, the callback in progress is the last).
class GNetworkMonitorThread {
public:
    struct State {
        bool available = false;
        bool metered = false;
        bool operator==(const State&) const = default;
    };
    using Callback = std::function<void(State)>;

    // `label` names the thread (its first 15 bytes).
    GNetworkMonitorThread(std::string label, Callback onState);
    ~GNetworkMonitorThread();
    GNetworkMonitorThread(const GNetworkMonitorThread&) = delete;
    GNetworkMonitorThread& operator=(const GNetworkMonitorThread&) = delete;

    const std::string& label() const { return label_; }

    // What the thread and the signal handlers share (defined in the source).
    struct Shared;

private:
    std::string label_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace orlune
