#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

namespace orlune {

// How sign-in and account operations fail; errorDescription() is the user-facing text.
class AppleAccountError : public std::exception {
public:
    enum class Kind {
        invalidAuthorization,
        signInRequired,
        serviceUnavailable,
        secureStorageUnavailable,
    };

    explicit AppleAccountError(Kind kind)
        : kind_(kind) {}
    static AppleAccountError invalidAuthorization() {
        return AppleAccountError(Kind::invalidAuthorization);
    }
    static AppleAccountError signInRequired() { return AppleAccountError(Kind::signInRequired); }
    static AppleAccountError serviceUnavailable() {
        return AppleAccountError(Kind::serviceUnavailable);
    }
    static AppleAccountError secureStorageUnavailable() {
        return AppleAccountError(Kind::secureStorageUnavailable);
    }

    Kind kind() const { return kind_; }
    // The user-facing text, always present.
    std::string errorDescription() const;
    std::string userMessage() const { return errorDescription(); }
    const char* what() const noexcept override;

    bool operator==(const AppleAccountError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

} // namespace orlune

template <>
struct std::hash<orlune::AppleAccountError> {
    std::size_t operator()(const orlune::AppleAccountError& e) const noexcept {
        return std::hash<int>{}(static_cast<int>(e.kind()));
    }
};
