#pragma once

#include "OrluneFeatures/Health/CaptureHealth.hpp"

namespace orlune {

// A host that tells the user when capture stops and recovers. Called on the main executor.
class CaptureAlerting {
public:
    virtual ~CaptureAlerting() = default;

    // Asked once in a monitor's life, while alerts are wanted, before the first alert may need
    // it.
    virtual void requestPermission() = 0;
    virtual void present(const CaptureHealth::Alert& alert) = 0;
};

} // namespace orlune
