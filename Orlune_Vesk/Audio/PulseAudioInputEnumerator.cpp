#include "Orlune_Vesk/Audio/PulseAudioInputEnumerator.hpp"

#include "Core/Audio/PreferredAudioInput.hpp"
#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"

namespace orlune {

PulseAudioInputEnumerator::PulseAudioInputEnumerator(MakeEngine makeEngine,
                                                     PreferredAudioInput* preferred)
    : makeEngine_(std::move(makeEngine))
    , preferred_(preferred != nullptr ? preferred : &PreferredAudioInput::shared()) {
    if (!makeEngine_) {
        makeEngine_ = [] { return std::make_unique<PulseAudioEngine>(); };
    }
}

std::vector<AudioInputDevice> PulseAudioInputEnumerator::availableInputs() {
    std::vector<AudioInputDevice> out;
    try {
        const std::unique_ptr<AudioEngine> engine = makeEngine_();
        const std::optional<std::string> defaultName = engine->defaultSourceName();
        for (const AudioSourceInfo& source : engine->sources()) {
            if (source.isMonitor) {
                continue;
            }
            out.push_back(AudioInputDevice{
                .id = source.name,
                .name = source.description.empty() ? source.name : source.description,
                .isDefault = defaultName && *defaultName == source.name,
            });
        }
    } catch (const std::exception&) {
        // No sound server: no microphones to offer.
        out.clear();
    }
    return out;
}

bool PulseAudioInputEnumerator::selectInput(std::optional<std::string> deviceID) {
    preferred_->setDeviceUID(std::move(deviceID));
    return true;
}

} // namespace orlune
