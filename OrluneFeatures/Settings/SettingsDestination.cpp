#include "OrluneFeatures/Settings/SettingsDestination.hpp"

#include "Core/Text/CaseMapping.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"

namespace orlune {

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";

} // namespace

std::vector<SettingsSection> settingsSections(SettingsPlatform platform) {
    using D = SettingsDestination;
    SettingsSection writing{"Dictation & writing", {}};
    if (platform == SettingsPlatform::macOS) {
        writing.destinations = {D::dictation, D::polishing, D::shortcut, D::library};
    } else {
        writing.destinations = {D::dictation, D::polishing, D::library, D::keyboard};
    }
    return {writing, SettingsSection{"Your data", {D::privacy, D::account}}};
}

std::string_view title(SettingsDestination destination, SettingsPlatform) {
    switch (destination) {
    case SettingsDestination::dictation:
        return "Dictation";
    case SettingsDestination::polishing:
        return "Polish & Style";
    case SettingsDestination::shortcut:
        return "Global shortcut";
    case SettingsDestination::library:
        return "Library";
    case SettingsDestination::keyboard:
        return "Keyboard";
    case SettingsDestination::privacy:
        return "Privacy & Data";
    case SettingsDestination::account:
        return "Account";
    }
    return {};
}

std::string_view systemImage(SettingsDestination destination) {
    switch (destination) {
    case SettingsDestination::dictation:
        return "waveform";
    case SettingsDestination::polishing:
        return "wand.and.sparkles";
    case SettingsDestination::shortcut:
        return "keyboard";
    case SettingsDestination::library:
        return "tray.full";
    case SettingsDestination::keyboard:
        return "keyboard";
    case SettingsDestination::privacy:
        return "lock.shield";
    case SettingsDestination::account:
        return "person.crop.circle";
    }
    return {};
}

std::string summary(SettingsDestination destination, const SettingsViewModel& viewModel,
                    const SettingsSummaryContext& context) {
    switch (destination) {
    case SettingsDestination::dictation:
        return viewModel.speechEngineName() + std::string(kSeparator) +
               viewModel.transcriptionLocale();
    case SettingsDestination::polishing:
        return viewModel.polishingEngineName() + std::string(kSeparator) +
               viewModel.activeStyle().name() + std::string(kSeparator) + "Images " +
               text::lowercased(viewModel.images()->statusSummary());
    case SettingsDestination::shortcut: {
        const GlobalHotkeySettings& hotkey = viewModel.globalHotkey();
        if (!hotkey.enabled()) {
            return "Off";
        }
        return hotkey.shortcut().displayText() + std::string(kSeparator) +
               (hotkey.triggerMode() == RecordingTriggerMode::hold ? "Hold to talk"
                                                                   : "Press to start or stop");
    }
    case SettingsDestination::library:
        return viewModel.defaultFolderName(context.folders) + std::string(kSeparator) +
               "Auto-title " + (viewModel.autoTitle() ? "on" : "off");
    case SettingsDestination::keyboard:
        return "Optional \u00B7 typing in other apps";
    case SettingsDestination::privacy: {
        const bool usesAPIs = viewModel.speechEngine() == SpeechEngineKind::online ||
                              viewModel.onlineCleanup()->mode() == PolishingMode::online ||
                              viewModel.images()->enabled();
        return std::string(usesAPIs ? "Uses your APIs" : "On-device") + std::string(kSeparator) +
               (viewModel.saveAudioRecordings() ? "Audio saved" : "Text only");
    }
    case SettingsDestination::account:
        return context.accountIdentity.value_or("Not signed in");
    }
    return {};
}

} // namespace orlune
