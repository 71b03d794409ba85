#pragma once

#include "Core/Async/Task.hpp"

namespace orlune {

// What a dictation does when the system interrupts audio capture. Nothing fails.
class InterruptionResuming {
public:
    virtual ~InterruptionResuming() = default;

    // Begin and end watching for interruptions around a recording.
    virtual void startObserving() = 0;
    virtual void stopObserving() = 0;
    // After an interruption: true when capture may resume, false when the session gives up.
    virtual Task<bool> waitForResume() = 0;
};

} // namespace orlune
