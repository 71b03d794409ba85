#pragma once

#include "Core/Services/AudioInputEnumerating.hpp"
#include "OrluneSpeech/Audio/AudioEngine.hpp"

#include <functional>
#include <memory>

namespace orlune {

class PreferredAudioInput;

// The microphones the settings offer: the sound server's sources that are not monitors of an
// output, in the server's order, each with its source name as id (the id the capture opens)
// and its description as name; the server's default source is marked. The choice goes to the
// process-wide preferred input. Any thread; each call asks the server anew.
class PulseAudioInputEnumerator final : public AudioInputEnumerating {
public:
    using MakeEngine = std::function<std::unique_ptr<AudioEngine>()>;

    // Defaults: a PulseAudioEngine per call and PreferredAudioInput::shared().
    explicit PulseAudioInputEnumerator(MakeEngine makeEngine = {},
                                       PreferredAudioInput* preferred = nullptr);

    std::vector<AudioInputDevice> availableInputs() override;
    // Stores the id without checking that a device has it; always true.
    bool selectInput(std::optional<std::string> deviceID) override;

private:
    MakeEngine makeEngine_;
    PreferredAudioInput* preferred_;
};

} // namespace orlune
