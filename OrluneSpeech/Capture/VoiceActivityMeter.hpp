#pragma once

#include "Core/Audio/AcousticPresenceGate.hpp"

#include <mutex>
#include <string>

namespace orlune {

class LiveAudioLevel;

// The per-take level meter: publishes every buffer's level to the level history and decides
// whether the take held sound loud enough to be speech (two buffers in a row at or above
// 0.002 RMS). Thread-safe; `meter` runs on the audio thread and never waits long.
class VoiceActivityMeter {
public:
    // The captures' gate: threshold 0.002, onset 2 buffers.
    static AcousticPresenceGate::Configuration captureConfiguration() { return {0.002F, 2}; }

    // Publishes to `history`, which must outlive the meter.
    explicit VoiceActivityMeter(
        LiveAudioLevel& history,
        AcousticPresenceGate::Configuration configuration = captureConfiguration());
    VoiceActivityMeter(const VoiceActivityMeter&) = delete;
    VoiceActivityMeter& operator=(const VoiceActivityMeter&) = delete;

    // Records one buffer's level (audio thread).
    void meter(float level);
    // `text`, or the empty text when the take was metered and never reached presence.
    std::string gatedTranscript(std::string text) const;

    bool hasPresence() const;
    bool meteredAnyBuffer() const;

private:
    LiveAudioLevel& history_;
    mutable std::mutex lock_;
    AcousticPresenceGate presenceGate_;
    bool meteredAnyBuffer_ = false;
};

} // namespace orlune
