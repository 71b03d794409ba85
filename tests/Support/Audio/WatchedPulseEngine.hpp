#pragma once

#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::testsupport {

// PulseAudio, telling the test once the microphone runs: `started` is fulfilled on the first
// start (none when null).
class WatchedPulseEngine final : public AudioEngine {
public:
    explicit WatchedPulseEngine(std::shared_ptr<std::promise<void>> started);

    std::vector<AudioSourceInfo> sources() override;
    std::optional<std::string> defaultSourceName() override;
    void setInputDevice(const std::string& name) override;
    AudioFormat inputFormat() override;
    void installTap(std::uint32_t frames, const AudioFormat& format, TapBlock block) override;
    void removeTap() override;
    void start() override;
    void stop() override;

private:
    PulseAudioEngine real_;
    std::shared_ptr<std::promise<void>> started_;
};

} // namespace orlune::testsupport
