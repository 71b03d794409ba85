#pragma once

#include "OrluneSpeech/Capture/InterruptionEventSource.hpp"

#include <functional>
#include <mutex>
#include <vector>

namespace orlune {

// A capture's interruption flag and the registrations it holds. A capture watches its engine
// while it runs: when the microphone goes for good (the sound server died, the source was
// removed) the flag is set and the capture's `onLost` ends its buffers, so the take ends with
// the words and audio it has; a suspension that comes back changes nothing. Owners read the
// flag at the end of a take. Thread-safe.
class MicInterruptionMonitor {
public:
    // Ends one registration; run outside the lock.
    using Removal = std::function<void()>;

    MicInterruptionMonitor() = default;
    // Runs `stop`.
    ~MicInterruptionMonitor();
    MicInterruptionMonitor(const MicInterruptionMonitor&) = delete;
    MicInterruptionMonitor& operator=(const MicInterruptionMonitor&) = delete;

    // Observes `source` until `stop`; `onLost` runs once, on the source's thread, when the
    // microphone is lost without coming back. `source` must outlive the registration.
    void watch(InterruptionEventSource& source, std::function<void()> onLost);

    bool interrupted() const;
    // Sets the flag, as a lost microphone does; lets tests reach the owners' interrupted ending
    // without an engine.
    void markInterruptedForTesting();
    // Ends every registration held; idempotent.
    void stop();

private:
    mutable std::mutex lock_;
    bool interrupted_ = false;
    std::vector<Removal> observers_;
};

} // namespace orlune
