#include "OrluneSpeech/Capture/MicTapSteps.hpp"

#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "OrluneSpeech/Capture/PreferredMicrophoneRouting.hpp"

#include <cmath>
#include <string>
#include <utility>

namespace orlune {

AudioFormat MicTapSteps::routedInputFormat(AudioEngine& engine,
                                           const PreferredAudioInput& preferred) {
    PreferredMicrophoneRouting::route(engine, preferred);
    const AudioFormat format = engine.inputFormat();
    const Logger& log = OrluneLog::audio();
    const double rate = std::isfinite(format.sampleRate) ? format.sampleRate : 0;
    log.notice("installing mic tap — " + std::to_string(static_cast<long long>(rate)) + " Hz, " +
               std::to_string(format.channelCount) + " ch");
    if (format.sampleRate == 0) {
        log.error("input format reports 0 Hz — no usable microphone is routed");
    }
    // A tap with a rate or channel count the engine cannot take is never installed.
    if (!format.isUsable()) {
        throw OrluneError::audioInputProducedNothing();
    }
    return format;
}

void MicTapSteps::markInstalled(std::mutex& lock, MicTapState& state) {
    std::lock_guard guard(lock);
    state.isInstalled = true;
}

void MicTapSteps::removeOnce(AudioEngine& engine, std::mutex& lock, MicTapState& state) {
    bool remove = false;
    {
        std::lock_guard guard(lock);
        remove = std::exchange(state.isInstalled, false);
    }
    if (remove) {
        engine.removeTap();
    }
}

} // namespace orlune
