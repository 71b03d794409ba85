#include "Core/Account/AppleAccountError.hpp"

namespace orlune {
namespace {

const char* describe(AppleAccountError::Kind kind) {
    switch (kind) {
    case AppleAccountError::Kind::invalidAuthorization:
        return "Apple sign-in could not be verified. Please try again.";
    case AppleAccountError::Kind::signInRequired:
        return "Sign in with Apple again to use account features. Your local notes are safe.";
    case AppleAccountError::Kind::serviceUnavailable:
        return "The account service is unavailable. You can still use and save notes locally.";
    case AppleAccountError::Kind::secureStorageUnavailable:
        return "Your sign-in could not be stored securely. Please try again.";
    }
    return "";
}

} // namespace

std::string AppleAccountError::errorDescription() const {
    return describe(kind_);
}

const char* AppleAccountError::what() const noexcept {
    return describe(kind_);
}

} // namespace orlune
