#pragma once

#include "Core/Net/GNetworkMonitorThread.hpp"
#include "Core/Services/ReachabilityObserving.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace orlune {

// Whether a usable network path exists, from GIO's network monitor. Idle until start(); updates
// arrive on the monitor's own thread "duv.ezadizeriz.idevozezovoz", never the main thread.
// start() and stop() may be called from any thread, also from the callback.
class NetworkMonitorReachability final : public ReachabilityObserving {
public:
    static constexpr std::string_view kQueueLabel = "duv.ezadizeriz.idevozezovoz";

    NetworkMonitorReachability() = default;
    // Stops a started monitor: once destroyed, the callback never runs again.
    ~NetworkMonitorReachability() override;
    NetworkMonitorReachability(const NetworkMonitorReachability&) = delete;
    NetworkMonitorReachability& operator=(const NetworkMonitorReachability&) = delete;

    // Calls `onChange` with the current state, then on every change. A call while started does
    // nothing: the first callback stays in force.
    void start(std::function<void(bool)> onChange) override;
    // Ends the updates (a callback in progress on another thread finishes first). Nothing when
    // idle; a later start() begins again.
    void stop() override;

private:
    std::mutex lock_;
    std::unique_ptr<GNetworkMonitorThread> monitor_; // present while started
};

} // namespace orlune
