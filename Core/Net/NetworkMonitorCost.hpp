#pragma once

#include "Core/Net/GNetworkMonitorThread.hpp"
#include "Core/Services/NetworkCostReporting.hpp"

#include <atomic>
#include <memory>
#include <string_view>

namespace orlune {

// Whether the current network is expensive, from GIO's network monitor: a metered network is
// expensive; "constrained" has no equivalent here and counts as false. Watches from
// construction to destruction on its own thread "div.edadudozev.networkcost".
class NetworkMonitorCost final : public NetworkCostReporting {
public:
    static constexpr std::string_view kQueueLabel = "div.edadudozev.networkcost";

    NetworkMonitorCost();
    // Stops the monitor before the object goes, so no update touches a freed reporter.
    ~NetworkMonitorCost() override;
    NetworkMonitorCost(const NetworkMonitorCost&) = delete;
    NetworkMonitorCost& operator=(const NetworkMonitorCost&) = delete;

    // The last update's answer; false before the first one. Any thread.
    bool isExpensive() const override { return expensive_.load(); }

private:
    std::atomic<bool> expensive_{false};
    std::unique_ptr<GNetworkMonitorThread> monitor_;
};

} // namespace orlune
