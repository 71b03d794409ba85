#pragma once

#include "Core/Async/Task.hpp"
#include "OrluneFeatures/QuickDictation/InsertionTarget.hpp"

#include <memory>

namespace orlune {

// Captures what has the keyboard focus now, so that a dictation's text can be delivered there
// later. Main thread; the capture asks other processes, so it is awaited and never blocks.
class InsertionTargetCapturing {
public:
    virtual ~InsertionTargetCapturing() = default;

    // The front application with its focused field and window. Never null and never throws;
    // ends within a bounded time: the parts that could not be read in time (no front
    // application, no accessible focus) are missing, and such a target reports no target
    // present when delivery asks.
    virtual Task<std::shared_ptr<InsertionTarget>> captureFocusedTarget() = 0;
};

} // namespace orlune
