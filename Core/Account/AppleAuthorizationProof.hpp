#pragma once

#include "Core/Account/AppleSignInChallenge.hpp"

#include <optional>
#include <string>

namespace orlune {

// What Sign in with Apple hands back for one authorization. A plain value.
struct AppleAuthorizationProof {
    // The credential's identity token, as UTF-8 text.
    std::string identityToken;
    // The credential's authorization code, as UTF-8 text.
    std::string authorizationCode;
    // The credential's stable user identifier.
    std::string userID;
    // The state that came back with the credential.
    std::optional<std::string> state;
    // The user's formatted full name; absent when the credential carries none.
    std::optional<std::string> displayName;

    // True when token, code and user id are non-empty and the state is present and equal to the
    // challenge's; anything else is AppleAccountError::invalidAuthorization.
    bool isAcceptedFor(const AppleSignInChallenge& challenge) const;

    bool operator==(const AppleAuthorizationProof&) const = default;
};

} // namespace orlune
