#include "OrluneSpeech/Capture/PreferredMicrophoneRouting.hpp"

#include "Core/Audio/PreferredAudioInput.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "OrluneSpeech/Audio/AudioEngine.hpp"

#include <exception>

namespace orlune {

void PreferredMicrophoneRouting::route(AudioEngine& engine, const PreferredAudioInput& preferred) {
    const Logger& log = OrluneLog::audio();
    const std::optional<std::string> uid = preferred.deviceUID();
    if (!uid) {
        log.debug("no preferred microphone set; using the system default input");
        return;
    }
    const std::optional<std::uint32_t> device = audioDeviceID(engine, *uid);
    if (!device) {
        log.notice("preferred microphone is not connected; falling back to the system default "
                   "input");
        return;
    }
    const std::optional<std::string> defaultSource = engine.defaultSourceName();
    if (defaultSource && *defaultSource == *uid) {
        log.notice("preferred microphone is the system default; leaving routing alone");
        return;
    }
    try {
        engine.setInputDevice(*uid);
    } catch (const std::exception& error) {
        log.error(std::string("could not route to preferred microphone: ") + error.what());
        return;
    }
    log.notice("routed capture to preferred microphone " + std::to_string(*device));
}

std::vector<std::uint32_t> PreferredMicrophoneRouting::audioDeviceIDs(AudioEngine& engine) {
    std::vector<std::uint32_t> ids;
    for (const AudioSourceInfo& source : engine.sources()) {
        ids.push_back(source.index);
    }
    return ids;
}

std::optional<std::uint32_t> PreferredMicrophoneRouting::audioDeviceID(AudioEngine& engine,
                                                                       const std::string& uid) {
    for (const AudioSourceInfo& source : engine.sources()) {
        if (source.name == uid) {
            return source.index;
        }
    }
    return std::nullopt;
}

} // namespace orlune
