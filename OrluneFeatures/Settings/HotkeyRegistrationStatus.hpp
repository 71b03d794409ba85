#pragma once

#include <string>
#include <string_view>

namespace orlune {

// The outcome of the last attempt to register the global shortcut. Never stored. A value.
class HotkeyRegistrationStatus {
public:
    enum class Kind { failed, disabled, pending, registered };

    // The failure texts: a shortcut without a modifier that counts, one the desktop or another
    // application holds, any other registration error.
    static constexpr std::string_view kNeedsModifier = "Add Super, Ctrl, or Alt to the shortcut.";
    static constexpr std::string_view kAlreadyInUse =
        "That shortcut is already used by the desktop or another app.";
    static constexpr std::string_view kCouldNotRegister =
        "Orlune could not register that shortcut.";

    // `message` is shown to the user.
    static HotkeyRegistrationStatus failed(std::string message) {
        return HotkeyRegistrationStatus(Kind::failed, std::move(message));
    }
    static HotkeyRegistrationStatus disabled() { return HotkeyRegistrationStatus(Kind::disabled); }
    static HotkeyRegistrationStatus pending() { return HotkeyRegistrationStatus(Kind::pending); }
    static HotkeyRegistrationStatus registered() {
        return HotkeyRegistrationStatus(Kind::registered);
    }

    Kind kind() const { return kind_; }
    // The message of `failed`; empty for the others.
    const std::string& message() const { return message_; }

    // The same case and, for `failed`, the same message.
    bool operator==(const HotkeyRegistrationStatus&) const = default;

private:
    explicit HotkeyRegistrationStatus(Kind kind, std::string message = {})
        : kind_(kind)
        , message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

} // namespace orlune
