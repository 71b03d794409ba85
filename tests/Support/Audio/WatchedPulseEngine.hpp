#pragma once

#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::testsupport {

// PulseAudio, telling the test once the microphone runs: `started` is fulfilled on the first
// start (none when null); and, when given `released`, once its owner let it go (set when the
// engine is destroyed: a live take holds its capture to its very end, so a test that waits for
// it leaves nothing of the take to the workers it shuts down).
class WatchedPulseEngine final : public AudioEngine {
public:
    explicit WatchedPulseEngine(std::shared_ptr<std::promise<void>> started,
                                std::shared_ptr<std::atomic<bool>> released = nullptr);
    ~WatchedPulseEngine() override;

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
    std::shared_ptr<std::atomic<bool>> released_;
};

} // namespace orlune::testsupport
