#pragma once

namespace orlune {

// Whether the current network is expensive (metered) or constrained. Thread-safe.
class NetworkCostReporting {
public:
    virtual ~NetworkCostReporting() = default;

    virtual bool isExpensive() const = 0;
};

} // namespace orlune
