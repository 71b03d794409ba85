#pragma once

#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "Core/Shortcut/RecordingShortcut.hpp"
#include "Core/Shortcut/RecordingTriggerMode.hpp"
#include "OrluneFeatures/Settings/HotkeyRegistrationStatus.hpp"

#include <functional>
#include <memory>

namespace orlune {

// The settings of the global dictation shortcut: on or off, toggle or hold, the key
// combination, and how its last registration went. It reads its three stored values once,
// writes each change straight back, and runs `onChange` after every change that needs the
// shortcut registered again (the hot-key controller installs it and reports back through
// setRegistration). Main thread only; onChange runs inside the call that caused it, after the
// value is stored.
class GlobalHotkeySettings {
public:
    enum class Property { enabled, triggerMode, shortcut, registration };

    // Reads the stored values (enabled, then mode, then shortcut); an unreadable value takes its
    // default. Registration starts `pending` when on and `disabled` when off. Writes nothing.
    explicit GlobalHotkeySettings(std::shared_ptr<SettingsStore> settings);

    GlobalHotkeySettings(const GlobalHotkeySettings&) = delete;
    GlobalHotkeySettings& operator=(const GlobalHotkeySettings&) = delete;

    bool enabled() const { return enabled_; }
    // Every assignment, also of the value held, stores it, resets the registration to pending
    // (on) or disabled (off) and runs onChange.
    void setEnabled(bool enabled);

    RecordingTriggerMode triggerMode() const { return triggerMode_; }
    // Every assignment, also of the mode held, stores it and runs onChange.
    void setTriggerMode(RecordingTriggerMode mode);

    const RecordingShortcut& shortcut() const { return shortcut_; }
    // Validates, stores and announces a new shortcut. False when it is refused: one without
    // Super, Ctrl or Alt (the registration then fails with kNeedsModifier), or one that cannot
    // be stored (the registration is left as it is). A refused shortcut changes nothing else:
    // the current and the stored shortcut stay, onChange does not run. The shortcut already
    // held returns true and, after a failed registration, asks for another attempt.
    bool updateShortcut(const RecordingShortcut& shortcut);

    const HotkeyRegistrationStatus& registration() const { return registration_; }
    // Observers hear only of a different status.
    void setRegistration(HotkeyRegistrationStatus status);

    // Replaces the change callback; an empty one does nothing.
    void setOnChange(std::function<void()> onChange);

    // Tells `observer` of every change of `property` that let a different value through.
    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

private:
    void resetRegistration();
    void runOnChange() const;

    bool enabled_;
    RecordingTriggerMode triggerMode_;
    RecordingShortcut shortcut_;
    HotkeyRegistrationStatus registration_;
    std::function<void()> onChange_;
    std::shared_ptr<SettingsStore> settings_;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
