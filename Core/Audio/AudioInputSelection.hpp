#pragma once

#include "Core/Audio/AudioInputDevice.hpp"

#include <optional>
#include <span>
#include <string>

namespace orlune {

// Which microphone to use, and whether the stored choice has gone away. Pure.
class AudioInputSelection {
public:
    AudioInputSelection() = delete;

    // The listed device whose id equals `preferredUID`; failing that the first default device,
    // else the first device; nothing for an empty list.
    static std::optional<AudioInputDevice> resolve(std::span<const AudioInputDevice> devices,
                                                   const std::optional<std::string>& preferredUID);

    // False without a preferred id; otherwise true when no listed device has that id.
    static bool isPreferredMissing(std::span<const AudioInputDevice> devices,
                                   const std::optional<std::string>& preferredUID);
};

} // namespace orlune
