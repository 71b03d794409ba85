/*
 * Keeps two running peaks of a take's levels under one lock: one for the current window of 100
 * buffers and one for the whole take. observe() feeds both and logs at each window's end, while
 * logSummary() reports the total.
 */
#include "OrluneSpeech/Capture/CaptureSignalMonitor.hpp"

#include "Core/Log/OrluneLog.hpp"

#include <algorithm>
#include <charconv>
#include <string>

namespace orlune {

namespace {

// "%.4f" without the locale.
std::string fourDecimals(float value) {
    // The longest float has 39 digits before the point; with sign, point and four decimals that is
    // 45 characters, so 64 suffice.
    char text[64];
    const auto result = std::to_chars(std::begin(text), std::end(text), static_cast<double>(value),
                                      std::chars_format::fixed, 4);
    return std::string(text, result.ptr);
}

} // namespace

void CaptureSignalMonitor::observe(float level) {
    float peak = 0;
    {
        std::lock_guard guard(lock_);
        ++buffers_;
        windowPeak_ = std::max(windowPeak_, level);
        overallPeak_ = std::max(overallPeak_, level);
        // Buffers 1 to 100 form the first window, reported on the 100th; a take of 99 logs no peak
        // line, only its summary.
        if (buffers_ % 100 != 0) {
            return;
        }
        peak = windowPeak_;
        windowPeak_ = 0;
    }
    OrluneLog::audio().debug("mic peak " + fourDecimals(peak));
    if (peak < 0.0005F) {
        OrluneLog::audio().error("mic is delivering near-silence — check the input device");
    }
}

bool CaptureSignalMonitor::logSummary() const {
    std::int64_t count = 0;
    {
        std::lock_guard guard(lock_);
        count = buffers_;
    }
    if (count <= 0) {
        OrluneLog::audio().error("microphone delivered no audio for the whole capture");
        return false;
    }
    float peak = 0;
    {
        std::lock_guard guard(lock_);
        peak = overallPeak_;
    }
    OrluneLog::audio().notice("capture peak " + fourDecimals(peak) + " over " +
                              std::to_string(count) + " buffers");
    return true;
}

std::int64_t CaptureSignalMonitor::buffers() const {
    std::lock_guard guard(lock_);
    return buffers_;
}

float CaptureSignalMonitor::overallPeak() const {
    std::lock_guard guard(lock_);
    return overallPeak_;
}

} // namespace orlune
