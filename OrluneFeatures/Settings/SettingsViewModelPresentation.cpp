// What the settings pages show of the settings model beyond its properties.
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"

namespace orlune {

std::string SettingsViewModel::defaultFolderName(std::span<const Folder> folders) const {
    if (defaultFolderID_) {
        for (const Folder& folder : folders) {
            if (folder.id == *defaultFolderID_) {
                return folder.name;
            }
        }
    }
    return "Unfiled";
}

std::vector<ExclusiveChoiceOption> SettingsViewModel::speechEngineOptions() const {
    std::vector<ExclusiveChoiceOption> options;
    for (const SpeechEngineKind kind : supportedEngines()) {
        ExclusiveChoiceOption option;
        option.id = std::string(rawValue(kind));
        option.title = std::string(displayName(kind));
        option.subtitle = subtitle(kind);
        // The one a first launch here chooses, not a model this machine may not have.
        if (defaultEngine_ == kind) {
            option.badge = "Default";
        }
        options.push_back(std::move(option));
    }
    return options;
}

std::vector<ExclusiveChoiceOption> SettingsViewModel::polishingModeOptions() const {
    std::vector<ExclusiveChoiceOption> options;
    for (const PolishingMode mode : allCases<PolishingMode>()) {
        ExclusiveChoiceOption option;
        option.id = std::string(rawValue(mode));
        option.title = std::string(title(mode));
        option.subtitle = std::string(subtitle(mode));
        if (mode == PolishingMode::onDevice) {
            option.badge = "Private";
        }
        options.push_back(std::move(option));
    }
    return options;
}

void SettingsViewModel::startAudioInputRefresh() {
    (void)spawn(mainExecutor(), refreshAudioInputs());
}

bool SettingsViewModel::hotkeyEnabled() const {
    return globalHotkey_->enabled();
}

void SettingsViewModel::setHotkeyEnabled(bool enabled) {
    globalHotkey_->setEnabled(enabled);
}

RecordingTriggerMode SettingsViewModel::hotkeyTriggerMode() const {
    return globalHotkey_->triggerMode();
}

void SettingsViewModel::setHotkeyTriggerMode(RecordingTriggerMode mode) {
    globalHotkey_->setTriggerMode(mode);
}

} // namespace orlune
