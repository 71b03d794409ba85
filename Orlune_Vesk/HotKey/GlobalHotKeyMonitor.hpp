#pragma once

#include "Core/Shortcut/RecordingShortcut.hpp"

#include <cstdint>
#include <functional>

namespace orlune {

// One system-wide hot key: registering it makes its presses and releases reach `onKeyDown` and
// `onKeyUp` on the main thread, whichever application has the focus. A monitor knows nothing
// about dictation; its owner decides the key and what the callbacks do. Each backend is named
// for its means (X11 grabs; a desktop shortcut that runs `orlune-vesk --toggle`). Main thread.
class GlobalHotKeyMonitor {
public:
    struct RegistrationResult {
        enum class Kind { registered, alreadyInUse, failed };
        Kind kind = Kind::failed;
        // The backend's error code for `failed`.
        int status = 0;

        static RegistrationResult registered() { return {Kind::registered, 0}; }
        static RegistrationResult alreadyInUse() { return {Kind::alreadyInUse, 0}; }
        static RegistrationResult failed(int status) { return {Kind::failed, status}; }
        bool operator==(const RegistrationResult&) const = default;
    };

    virtual ~GlobalHotKeyMonitor() = default;

    // Registers the key (a stored key code of a RecordingShortcut) with exactly these
    // modifiers, in place of this monitor's previous key. When the new key cannot be
    // registered, the previous one stays registered and working.
    virtual RegistrationResult registerKey(std::uint32_t keyCode,
                                           const RecordingShortcut::Modifiers& modifiers) = 0;
    // Drops the key; a monitor without one does nothing.
    virtual void unregister() = 0;
    virtual bool isRegistered() const = 0;

    void setOnKeyDown(std::function<void()> callback) { onKeyDown_ = std::move(callback); }
    void setOnKeyUp(std::function<void()> callback) { onKeyUp_ = std::move(callback); }

protected:
    void keyDown() const {
        if (onKeyDown_) {
            onKeyDown_();
        }
    }
    void keyUp() const {
        if (onKeyUp_) {
            onKeyUp_();
        }
    }

private:
    std::function<void()> onKeyDown_;
    std::function<void()> onKeyUp_;
};

} // namespace orlune
