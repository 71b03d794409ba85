#pragma once

#include <stdexcept>
#include <string>

namespace orlune {

// The audio engine could not do what was asked (no sound server, no such source, the source
// refused the stream). The text is readable by a user and names no secret.
class AudioEngineError : public std::runtime_error {
public:
    explicit AudioEngineError(const std::string& what)
        : std::runtime_error(what) {}
};

} // namespace orlune
