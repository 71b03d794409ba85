#pragma once

#include "OrluneSpeech/Audio/AudioEngine.hpp"
#include "OrluneSpeech/Capture/InterruptionEventSource.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The audio engine over libpulse: a threaded main loop, one context, one record stream per
// take. Device ids are PulseAudio source names; the default source is the server's. The tap
// runs on the main loop's thread and only copies samples out of the server's memory.
// Also reports the recording source being suspended (began), resumed (ended, may resume) or
// removed (ended, may not resume) while a take runs.
class PulseAudioEngine final : public AudioEngine, public InterruptionEventSource {
public:
    // Touches nothing: the server is contacted on first use.
    PulseAudioEngine();
    ~PulseAudioEngine() override;
    PulseAudioEngine(const PulseAudioEngine&) = delete;
    PulseAudioEngine& operator=(const PulseAudioEngine&) = delete;

    // unavailableReason's answer when the server answers but offers no microphone.
    static constexpr const char* kNoMicrophone = "No microphone is connected.";

    // None when the sound server answers and offers at least one microphone (a source that is
    // not a monitor); otherwise why not, in words a user can read. Blocks up to a few seconds.
    static std::optional<std::string> unavailableReason();

    std::vector<AudioSourceInfo> sources() override;
    std::optional<std::string> defaultSourceName() override;
    void setInputDevice(const std::string& sourceName) override;
    AudioFormat inputFormat() override;
    void installTap(std::uint32_t bufferFrames, const AudioFormat& format, TapBlock block) override;
    void removeTap() override;
    void start() override;
    // Hands the tap what was captured before the stop, the last buffer possibly shorter than
    // the tap's size, so nothing is dropped; from inside the tap it just stops.
    void stop() override;

    std::uint64_t addObserver(Handler handler) override;
    void removeObserver(std::uint64_t token) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orlune
