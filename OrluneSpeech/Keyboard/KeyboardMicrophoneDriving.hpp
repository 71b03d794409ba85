#pragma once

#include <functional>
#include <memory>

namespace orlune {

class KeyboardAudioBufferSink;

// The keyboard microphone session's way to the audio hardware. Both calls come from the
// session's executor (the main thread).
class KeyboardMicrophoneDriving {
public:
    // Where a started microphone delivers.
    struct Target {
        // Receives every captured buffer while it is accepting.
        std::shared_ptr<KeyboardAudioBufferSink> sink;
        // Called, from any thread, when the system takes the microphone away mid-session. It
        // holds the session weakly and must not block.
        std::function<void()> onInterrupted;
    };

    virtual ~KeyboardMicrophoneDriving() = default;

    // Opens the microphone and starts delivering to `target`. Throws KeyboardMicrophoneError
    // when the microphone cannot be opened; nothing stays open then.
    virtual void start(Target target) = 0;
    // Stops delivering and releases what `start` took. Never throws; idempotent.
    virtual void stop() = 0;
};

} // namespace orlune
