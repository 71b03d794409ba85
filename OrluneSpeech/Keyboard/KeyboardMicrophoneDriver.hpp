#pragma once

#include "OrluneSpeech/Keyboard/KeyboardMicrophoneDriving.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orlune {

class AudioEngine;
class InterruptionEventSource;
class PreferredAudioInput;

// The keyboard microphone on PulseAudio: the user's preferred input (else the server's
// default), tapped in 4096-frame buffers at the source's own format, delivered to the session's
// sink; a suspended or removed source is reported as an interruption. Without a sound server
// `start` fails with KeyboardMicrophoneError::noSoundServer, without a microphone with
// noMicrophone. Linux has no audio session to activate, so `sessionActivated` stays false.
class KeyboardMicrophoneDriver final : public KeyboardMicrophoneDriving {
public:
    // Makes the engine of one activation; a PulseAudioEngine by default. Returning null means
    // there is no audio engine on this machine.
    using MakeEngine = std::function<std::unique_ptr<AudioEngine>()>;

    // Opens nothing; the engine contacts its server on first use.
    KeyboardMicrophoneDriver();
    explicit KeyboardMicrophoneDriver(MakeEngine makeEngine,
                                      const PreferredAudioInput* preferred = nullptr);
    ~KeyboardMicrophoneDriver() override;
    KeyboardMicrophoneDriver(const KeyboardMicrophoneDriver&) = delete;
    KeyboardMicrophoneDriver& operator=(const KeyboardMicrophoneDriver&) = delete;

    // Throws KeyboardMicrophoneError when the microphone cannot start (its reason is logged):
    // noSoundServer without an engine or a server, noMicrophone when the server has no input,
    // unavailable when the engine refuses for another reason; everything is released then.
    void start(Target target) override;
    void stop() override;

    bool tapInstalled() const { return tapInstalled_; }
    std::size_t observerCount() const { return observers_.size(); }
    bool sessionActivated() const { return sessionActivated_; }

private:
    MakeEngine makeEngine_;
    const PreferredAudioInput* preferred_;
    std::unique_ptr<AudioEngine> engine_;
    bool tapInstalled_ = false;
    std::vector<std::uint64_t> observers_;
    bool sessionActivated_ = false;
};

} // namespace orlune
