#include "Core/Audio/PreferredAudioInput.hpp"

#include <utility>

namespace orlune {

PreferredAudioInput& PreferredAudioInput::shared() {
    static PreferredAudioInput instance;
    return instance;
}

PreferredAudioInput::PreferredAudioInput(std::optional<std::string> deviceUID)
    : storedDeviceUID_(std::move(deviceUID)) {}

std::optional<std::string> PreferredAudioInput::deviceUID() const {
    const std::lock_guard guard(lock_);
    return storedDeviceUID_;
}

void PreferredAudioInput::setDeviceUID(std::optional<std::string> deviceUID) {
    const std::lock_guard guard(lock_);
    storedDeviceUID_ = std::move(deviceUID);
}

} // namespace orlune
