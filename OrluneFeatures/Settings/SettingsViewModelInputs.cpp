// The audio inputs and styles of the settings model.
#include "Core/Async/SwitchTo.hpp"
#include "Core/Audio/AudioInputSelection.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"

namespace orlune {

namespace {

// The listing may block on the sound server, so it runs on `background` when there is one;
// the caller resumes on its own executor.
Task<std::vector<AudioInputDevice>> listInputs(std::shared_ptr<AudioInputEnumerating> enumerator,
                                               Executor* background) {
    if (background != nullptr) {
        co_await switchTo(*background);
    }
    co_return enumerator->availableInputs();
}

} // namespace

bool SettingsViewModel::hasAudioInputs() const {
    return audioInputEnumerator_ && !audioInputDevices_.empty();
}

std::optional<std::string> SettingsViewModel::activeMicName() const {
    if (!audioInputEnumerator_) {
        return std::nullopt;
    }
    const auto device = AudioInputSelection::resolve(audioInputDevices_, selectedAudioInputID_);
    if (!device) {
        return std::nullopt;
    }
    return device->name;
}

Task<void> SettingsViewModel::refreshAudioInputs() {
    return refreshAudioInputs(weak_from_this());
}

Task<void> SettingsViewModel::refreshAudioInputs(std::weak_ptr<SettingsViewModel> weak) {
    std::shared_ptr<AudioInputEnumerating> enumerator;
    Executor* background = nullptr;
    if (const auto self = weak.lock()) {
        enumerator = self->audioInputEnumerator_;
        background = self->background_;
    }
    if (!enumerator) {
        co_return;
    }
    std::vector<AudioInputDevice> devices = co_await listInputs(enumerator, background);
    if (const auto self = weak.lock()) {
        self->applyAudioInputs(std::move(devices));
    }
}

void SettingsViewModel::applyAudioInputs(std::vector<AudioInputDevice> devices) {
    setAudioInputDevices(std::move(devices));
    if (!selectedAudioInputID_) {
        return;
    }
    if (AudioInputSelection::isPreferredMissing(audioInputDevices_, selectedAudioInputID_)) {
        // Clearing removes the stored choice and sends the capture back to the system default.
        setSelectedAudioInputID(std::nullopt);
        return;
    }
    (void)audioInputEnumerator_->selectInput(selectedAudioInputID_);
}

void SettingsViewModel::selectStyle(const StylePreset& style) {
    setActiveStyle(style);
    setActiveStyleName(style.name());
    if (const auto callback = onSelectStyle_) {
        callback(style);
    }
}

void SettingsViewModel::applyStyles(const StylePreset& active, std::vector<StylePreset> options) {
    setActiveStyle(active);
    setActiveStyleName(active.name());
    setStyleOptions(std::move(options));
}

} // namespace orlune
