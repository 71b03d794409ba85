#include "Core/Net/NetworkMonitorCost.hpp"

#include <string>

namespace orlune {

NetworkMonitorCost::NetworkMonitorCost()
    : monitor_(std::make_unique<GNetworkMonitorThread>(
          std::string(kQueueLabel),
          [this](GNetworkMonitorThread::State state) { expensive_.store(state.metered); })) {}

NetworkMonitorCost::~NetworkMonitorCost() {
    monitor_.reset();
}

} // namespace orlune
