#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The one error of the keyboard voice bridge, raised by the shared store and the host's
// controller. Several cases share one text.
class KeyboardVoiceError : public std::exception, public LocalizedError {
public:
    enum class Kind {
        appGroupUnavailable,
        storageUnavailable,
        corruptData,
        unsupportedVersion,
        unavailable,
        staleSession,
        pendingCommand,
        duplicateCommand,
        duplicateRequest,
        wrongRequest,
        invalidTransition,
        invalidValue,
        sessionCapacityReached,
    };

    explicit KeyboardVoiceError(Kind kind)
        : kind_(kind) {}

    static KeyboardVoiceError appGroupUnavailable() {
        return KeyboardVoiceError(Kind::appGroupUnavailable);
    }
    static KeyboardVoiceError storageUnavailable() {
        return KeyboardVoiceError(Kind::storageUnavailable);
    }
    static KeyboardVoiceError corruptData() { return KeyboardVoiceError(Kind::corruptData); }
    static KeyboardVoiceError unsupportedVersion() {
        return KeyboardVoiceError(Kind::unsupportedVersion);
    }
    static KeyboardVoiceError unavailable() { return KeyboardVoiceError(Kind::unavailable); }
    static KeyboardVoiceError staleSession() { return KeyboardVoiceError(Kind::staleSession); }
    static KeyboardVoiceError pendingCommand() { return KeyboardVoiceError(Kind::pendingCommand); }
    static KeyboardVoiceError duplicateCommand() {
        return KeyboardVoiceError(Kind::duplicateCommand);
    }
    static KeyboardVoiceError duplicateRequest() {
        return KeyboardVoiceError(Kind::duplicateRequest);
    }
    static KeyboardVoiceError wrongRequest() { return KeyboardVoiceError(Kind::wrongRequest); }
    static KeyboardVoiceError invalidTransition() {
        return KeyboardVoiceError(Kind::invalidTransition);
    }
    static KeyboardVoiceError invalidValue() { return KeyboardVoiceError(Kind::invalidValue); }
    static KeyboardVoiceError sessionCapacityReached() {
        return KeyboardVoiceError(Kind::sessionCapacityReached);
    }

    Kind kind() const { return kind_; }
    // The raw name of the case ("corruptData").
    std::string_view caseName() const;
    // The user-facing text of the case.
    std::string_view description() const;
    std::optional<std::string> errorDescription() const override {
        return std::string(description());
    }
    const char* what() const noexcept override;

    bool operator==(const KeyboardVoiceError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

} // namespace orlune

template <>
struct std::hash<orlune::KeyboardVoiceError> {
    std::size_t operator()(const orlune::KeyboardVoiceError& error) const noexcept {
        return static_cast<std::size_t>(error.kind());
    }
};
