#pragma once

#include <stdexcept>
#include <string>

namespace orlune {

// An audio file could not be opened or decoded. The text names the file and FFmpeg's reason.
class AudioFileReadError : public std::runtime_error {
public:
    enum class Reason {
        // The file cannot be opened or read, or is not audio FFmpeg reads.
        unreadable,
        // The container holds no audio stream that can be decoded.
        noAudioStream,
    };

    explicit AudioFileReadError(const std::string& what, Reason reason = Reason::unreadable)
        : std::runtime_error(what)
        , reason_(reason) {}

    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

} // namespace orlune
