#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace orlune {

// One microphone. `id` is the PulseAudio source name, stable across restarts, and is also the
// device's identity in lists.
struct AudioInputDevice {
    std::string id;
    std::string name;
    // True for the sound server's default source.
    bool isDefault = false;

    bool operator==(const AudioInputDevice&) const = default;
};

} // namespace orlune

// Feeds id, name, then isDefault.
template <>
struct std::hash<orlune::AudioInputDevice> {
    std::size_t operator()(const orlune::AudioInputDevice& device) const noexcept {
        std::size_t seed = std::hash<std::string>{}(device.id);
        const auto mix = [&seed](std::size_t value) {
            seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        };
        mix(std::hash<std::string>{}(device.name));
        mix(std::hash<bool>{}(device.isDefault));
        return seed;
    }
};
