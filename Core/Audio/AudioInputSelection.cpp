#include "Core/Audio/AudioInputSelection.hpp"

#include <algorithm>

namespace orlune {

std::optional<AudioInputDevice>
AudioInputSelection::resolve(std::span<const AudioInputDevice> devices,
                             const std::optional<std::string>& preferredUID) {
    if (preferredUID) {
        const auto match = std::ranges::find(devices, *preferredUID, &AudioInputDevice::id);
        if (match != devices.end()) {
            return *match;
        }
    }
    if (devices.empty()) {
        return std::nullopt;
    }
    const auto fallback = std::ranges::find(devices, true, &AudioInputDevice::isDefault);
    return fallback != devices.end() ? *fallback : devices.front();
}

bool AudioInputSelection::isPreferredMissing(std::span<const AudioInputDevice> devices,
                                             const std::optional<std::string>& preferredUID) {
    if (!preferredUID) {
        return false;
    }
    return std::ranges::find(devices, *preferredUID, &AudioInputDevice::id) == devices.end();
}

} // namespace orlune
