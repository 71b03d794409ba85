/*
 * Defines the error value that the keyboard microphone's driver and session throw. It holds
 * nothing but its case: the text, equality and hash are all derived from that, so two errors made
 * in different places compare equal when their cases match. It can be caught as a std::exception
 * or read through LocalizedError, with the same text either way.
 */
#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace orlune {

// Every failure of the keyboard microphone, with a text for a user who is typing in another
// application. A plain value; equal by case.
class KeyboardMicrophoneError : public std::exception, public LocalizedError {
public:
    enum class Kind {
        unavailable,
        permissionRequired,
        foregroundRequired,
        busy,
        inactive,
        noTake,
        noInput,
        interrupted,
        incompleteAudio,
        // What this system lacks when the microphone cannot start at all.
        noSoundServer,
        noMicrophone,
    };
    // Must be extended together with Kind. If only the size grew, the extra slot would be
    // zero-initialised and repeat unavailable, the case with value 0.
    static constexpr std::array<Kind, 11> allCases = {
        Kind::unavailable,   Kind::permissionRequired, Kind::foregroundRequired,
        Kind::busy,          Kind::inactive,           Kind::noTake,
        Kind::noInput,       Kind::interrupted,        Kind::incompleteAudio,
        Kind::noSoundServer, Kind::noMicrophone,
    };

    explicit KeyboardMicrophoneError(Kind kind) noexcept
        : kind_(kind) {}

    // The named makers cover the cases thrown by the driver and the session; permissionRequired
    // and foregroundRequired have none and need the constructor.
    static KeyboardMicrophoneError unavailable() {
        return KeyboardMicrophoneError(Kind::unavailable);
    }
    static KeyboardMicrophoneError noSoundServer() {
        return KeyboardMicrophoneError(Kind::noSoundServer);
    }
    static KeyboardMicrophoneError noMicrophone() {
        return KeyboardMicrophoneError(Kind::noMicrophone);
    }
    static KeyboardMicrophoneError busy() { return KeyboardMicrophoneError(Kind::busy); }
    static KeyboardMicrophoneError inactive() { return KeyboardMicrophoneError(Kind::inactive); }
    static KeyboardMicrophoneError noTake() { return KeyboardMicrophoneError(Kind::noTake); }
    static KeyboardMicrophoneError noInput() { return KeyboardMicrophoneError(Kind::noInput); }
    static KeyboardMicrophoneError interrupted() {
        return KeyboardMicrophoneError(Kind::interrupted);
    }
    static KeyboardMicrophoneError incompleteAudio() {
        return KeyboardMicrophoneError(Kind::incompleteAudio);
    }

    Kind kind() const noexcept { return kind_; }

    // The case's fixed user-facing text.
    static const char* text(Kind kind) noexcept;
    const char* what() const noexcept override { return text(kind_); }
    std::optional<std::string> errorDescription() const override { return std::string(what()); }

    bool operator==(const KeyboardMicrophoneError& other) const noexcept {
        return kind_ == other.kind_;
    }

private:
    Kind kind_;
};

} // namespace orlune

// Hashes the same field that operator== compares, so equal errors hash alike. For example, busy is
// the fourth enumerator and is hashed as the integer 3.
template <>
struct std::hash<orlune::KeyboardMicrophoneError> {
    std::size_t operator()(const orlune::KeyboardMicrophoneError& error) const noexcept {
        return std::hash<int>{}(static_cast<int>(error.kind()));
    }
};
