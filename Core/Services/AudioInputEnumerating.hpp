#pragma once

#include "Core/Audio/AudioInputDevice.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The microphones and the user's choice among them. Neither operation fails.
class AudioInputEnumerating {
public:
    virtual ~AudioInputEnumerating() = default;

    virtual std::vector<AudioInputDevice> availableInputs() = 0;
    // Records the preferred device (absent = none); true when the choice was recorded.
    virtual bool selectInput(std::optional<std::string> deviceID) = 0;
};

} // namespace orlune
