#include "OrluneSpeech/Capture/VoiceActivityMeter.hpp"

#include "Core/Audio/LiveAudioLevel.hpp"

namespace orlune {

VoiceActivityMeter::VoiceActivityMeter(LiveAudioLevel& history,
                                       AcousticPresenceGate::Configuration configuration)
    : history_(history)
    , presenceGate_(configuration) {}

void VoiceActivityMeter::meter(float level) {
    {
        std::lock_guard guard(lock_);
        meteredAnyBuffer_ = true;
        presenceGate_.update(level);
    }
    history_.ingest(level);
}

std::string VoiceActivityMeter::gatedTranscript(std::string text) const {
    std::lock_guard guard(lock_);
    if (meteredAnyBuffer_ && !presenceGate_.hasPresence()) {
        return {};
    }
    return text;
}

bool VoiceActivityMeter::hasPresence() const {
    std::lock_guard guard(lock_);
    return presenceGate_.hasPresence();
}

bool VoiceActivityMeter::meteredAnyBuffer() const {
    std::lock_guard guard(lock_);
    return meteredAnyBuffer_;
}

} // namespace orlune
