#pragma once

#include <cstdint>
#include <mutex>

namespace orlune {

// Counts a take's buffers and tracks its peaks, logging a peak line every 100 buffers (and a
// warning when the window was near-silent) and a summary at the end. Thread-safe; no lock is
// held while logging.
class CaptureSignalMonitor {
public:
    CaptureSignalMonitor() = default;
    CaptureSignalMonitor(const CaptureSignalMonitor&) = delete;
    CaptureSignalMonitor& operator=(const CaptureSignalMonitor&) = delete;

    // Records one buffer's level (audio thread).
    void observe(float level);
    // Logs the end-of-take line; false when no buffer was observed (a dead microphone).
    bool logSummary() const;

    std::int64_t buffers() const;
    float overallPeak() const;

private:
    mutable std::mutex lock_;
    std::int64_t buffers_ = 0;
    float windowPeak_ = 0;
    float overallPeak_ = 0;
};

} // namespace orlune
