#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace orlune {

// A capture's interruption flag and the registrations it holds. The captures register nothing
// and never set the flag; owners still read it at the end of a take. Thread-safe.
class MicInterruptionMonitor {
public:
    // Ends one registration; run outside the lock.
    using Removal = std::function<void()>;

    MicInterruptionMonitor() = default;
    // Runs `stop`.
    ~MicInterruptionMonitor();
    MicInterruptionMonitor(const MicInterruptionMonitor&) = delete;
    MicInterruptionMonitor& operator=(const MicInterruptionMonitor&) = delete;

    bool interrupted() const;
    // Sets the flag. Nothing in production calls it; it lets tests reach the owners'
    // interrupted ending, which the captures never trigger themselves.
    void markInterruptedForTesting();
    // Ends every registration held; idempotent.
    void stop();

private:
    mutable std::mutex lock_;
    bool interrupted_ = false;
    std::vector<Removal> observers_;
};

} // namespace orlune
