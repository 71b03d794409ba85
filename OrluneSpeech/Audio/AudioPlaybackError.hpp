#pragma once

#include <stdexcept>
#include <string>

namespace orlune {

// Playback could not open or start; the text is a sentence a user can read.
class AudioPlaybackError : public std::runtime_error {
public:
    enum class Reason {
        // There is no sound server to play on (or it stopped answering): nothing can play.
        soundServerUnavailable,
        // The file cannot be read as audio (missing, unreadable, damaged, not audio).
        unreadableFile,
    };

    AudioPlaybackError(Reason reason, const std::string& text)
        : std::runtime_error(text)
        , reason_(reason) {}

    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

} // namespace orlune
