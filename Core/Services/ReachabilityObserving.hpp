#pragma once

#include <functional>

namespace orlune {

// Reports whether a usable network path exists. Neither operation fails.
class ReachabilityObserving {
public:
    virtual ~ReachabilityObserving() = default;

    // Calls `onChange` with the current state and then on every change, on a thread of the
    // implementation's own (never the main thread).
    virtual void start(std::function<void(bool)> onChange) = 0;
    // Ends the updates.
    virtual void stop() = 0;
};

} // namespace orlune
