#pragma once

#include <stdexcept>
#include <string>

namespace orlune {

// A recording file could not be created, written or completed. The text names the file's
// operation and FFmpeg's or the system's reason; it never holds audio or user text.
class AudioFileError : public std::runtime_error {
public:
    explicit AudioFileError(const std::string& what)
        : std::runtime_error(what) {}
};

} // namespace orlune
