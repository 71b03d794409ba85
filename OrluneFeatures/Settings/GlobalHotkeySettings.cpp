/*
 * Keeps the global shortcut's settings in memory and in the store, and signals when the shortcut
 * must be registered again. A setter updates its member, notifies observers if the value differs,
 * writes the store, and then runs onChange. Registration results come back through
 * setRegistration, which notifies observers but never runs onChange, so reporting a result from
 * inside the callback does not start another round.
 */
#include "OrluneFeatures/Settings/GlobalHotkeySettings.hpp"

#include "Core/Json/JsonCoding.hpp"
#include "OrluneFeatures/Settings/PreferenceDefaults.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"

#include <exception>
#include <optional>

namespace orlune {

namespace {

RecordingTriggerMode storedMode(const SettingsStore& settings) {
    const auto text = settings.string(PreferenceKeys::hotkeyMode);
    // Only the exact raw value of `hold` selects hold; absent or unknown text takes the default.
    return text && *text == rawValue(RecordingTriggerMode::hold) ? RecordingTriggerMode::hold
                                                                 : PreferenceDefaults::hotkeyMode;
}

RecordingShortcut storedShortcut(const SettingsStore& settings) {
    const auto text = settings.string(PreferenceKeys::hotkeyShortcut);
    if (!text) {
        return PreferenceDefaults::shortcut();
    }
    try {
        RecordingShortcut decoded = decodeJsonText<RecordingShortcut>(*text);
        // Text that decodes can still hold a combination that is not valid, so it is checked like
        // a new one.
        return decoded.isValid() ? decoded : PreferenceDefaults::shortcut();
    } catch (const std::exception&) {
        return PreferenceDefaults::shortcut();
    }
}

std::optional<std::string> encoded(const RecordingShortcut& shortcut) {
    try {
        return encodeJsonText(shortcut);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// Members initialize in declaration order: registration_ relies on enabled_ being set already, and
// `settings` may be moved from only after the three reads. The store must not be null.
GlobalHotkeySettings::GlobalHotkeySettings(std::shared_ptr<SettingsStore> settings)
    : enabled_(settings->bool_(PreferenceKeys::hotkeyEnabled, PreferenceDefaults::hotkeyEnabled))
    , triggerMode_(storedMode(*settings))
    , shortcut_(storedShortcut(*settings))
    , registration_(enabled_ ? HotkeyRegistrationStatus::pending()
                             : HotkeyRegistrationStatus::disabled())
    , settings_(std::move(settings)) {}

void GlobalHotkeySettings::setEnabled(bool enabled) {
    const bool changed = enabled != enabled_;
    enabled_ = enabled;
    if (changed) {
        observation_.notify(Property::enabled);
    }
    settings_->setBool(enabled, PreferenceKeys::hotkeyEnabled);
    // Runs even when the value is unchanged, so enabling again after a failed registration returns
    // the status to pending and asks for a new attempt.
    resetRegistration();
    runOnChange();
}

void GlobalHotkeySettings::setTriggerMode(RecordingTriggerMode mode) {
    const bool changed = mode != triggerMode_;
    triggerMode_ = mode;
    if (changed) {
        observation_.notify(Property::triggerMode);
    }
    // The registration status is left as it is here, unlike in setEnabled.
    settings_->setString(std::string(rawValue(mode)), PreferenceKeys::hotkeyMode);
    runOnChange();
}

bool GlobalHotkeySettings::updateShortcut(const RecordingShortcut& shortcut) {
    if (!shortcut.isValid()) {
        // The status reports the refused combination while shortcut_ keeps the previous one.
        setRegistration(HotkeyRegistrationStatus::failed(
            std::string(HotkeyRegistrationStatus::kNeedsModifier)));
        return false;
    }
    if (shortcut == shortcut_) {
        // Entering the held shortcut again clears a failure, including one left by a refused
        // combination. If the status is pending, registered or disabled, there is nothing to
        // retry.
        if (registration_.kind() == HotkeyRegistrationStatus::Kind::failed) {
            resetRegistration();
            runOnChange();
        }
        return true;
    }
    // Encoded first: a shortcut that cannot be stored must not replace the stored one, or the
    // next start would silently fall back to the default.
    const std::optional<std::string> text = encoded(shortcut);
    if (!text) {
        return false;
    }
    shortcut_ = shortcut;
    observation_.notify(Property::shortcut);
    settings_->setString(*text, PreferenceKeys::hotkeyShortcut);
    resetRegistration();
    runOnChange();
    return true;
}

void GlobalHotkeySettings::setRegistration(HotkeyRegistrationStatus status) {
    // Compared before the move empties `status`. Two failures with different messages count as a
    // change.
    const bool changed = !(status == registration_);
    registration_ = std::move(status);
    if (changed) {
        observation_.notify(Property::registration);
    }
}

void GlobalHotkeySettings::setOnChange(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
}

void GlobalHotkeySettings::resetRegistration() {
    setRegistration(enabled_ ? HotkeyRegistrationStatus::pending()
                             : HotkeyRegistrationStatus::disabled());
}

void GlobalHotkeySettings::runOnChange() const {
    // A copy: the callback may install another one while it runs.
    if (const std::function<void()> callback = onChange_) {
        callback();
    }
}

} // namespace orlune
