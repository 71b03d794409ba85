#pragma once

#include <stdexcept>
#include <string>

namespace orlune {

// An audio file could not be opened or decoded. The text names the file and FFmpeg's reason.
class AudioFileReadError : public std::runtime_error {
public:
    explicit AudioFileReadError(const std::string& what)
        : std::runtime_error(what) {}
};

} // namespace orlune
