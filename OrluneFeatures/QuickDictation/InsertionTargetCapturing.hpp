#pragma once

#include "OrluneFeatures/QuickDictation/InsertionTarget.hpp"

#include <memory>

namespace orlune {

// Captures what has the keyboard focus now, so that a dictation's text can be delivered there
// later. Main thread only; nothing fails.
class InsertionTargetCapturing {
public:
    virtual ~InsertionTargetCapturing() = default;

    // The front application with its focused field and window. Never null: without a front
    // application (or without accessibility access) the parts that could not be read are
    // missing, and such a target reports no target present when delivery asks.
    virtual std::shared_ptr<InsertionTarget> captureFocusedTarget() = 0;
};

} // namespace orlune
