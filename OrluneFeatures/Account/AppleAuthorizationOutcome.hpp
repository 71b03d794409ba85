#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orlune {

// The parts of a person's name that a credential may carry.
struct PersonNameComponents {
    std::optional<std::string> givenName;
    std::optional<std::string> familyName;

    // The name in the default (medium) style: given and family name, in that order, joined by a
    // space, leaving out absent or empty parts; empty when there are none.
    std::string formatted() const;

    bool operator==(const PersonNameComponents&) const = default;
};

// The Apple ID credential a successful sheet returns. Token and code are bytes as received;
// whether they are text is for the receiver to check.
struct AppleIDCredential {
    // The stable user identifier.
    std::string user;
    std::optional<std::string> state;
    std::optional<std::vector<std::uint8_t>> identityToken;
    std::optional<std::vector<std::uint8_t>> authorizationCode;
    // Only on the first sign-in of a user, and only when the full name was asked for.
    std::optional<PersonNameComponents> fullName;

    bool operator==(const AppleIDCredential&) const = default;
};

// A sheet that ended with a credential: an Apple ID credential, or none when the credential is
// of another kind (a saved password, say), which this sign-in cannot use.
struct AppleAuthorization {
    std::optional<AppleIDCredential> appleIDCredential;

    bool operator==(const AppleAuthorization&) const = default;
};

// A sheet that ended without a credential.
struct AppleAuthorizationFailure {
    // The authorization error codes; an error of another kind has none.
    static constexpr int unknown = 1000;
    static constexpr int canceled = 1001;
    static constexpr int invalidResponse = 1002;
    static constexpr int notHandled = 1003;
    static constexpr int failed = 1004;
    static constexpr int notInteractive = 1005;

    std::optional<int> authorizationErrorCode;
    // For the log; never shown as it stands.
    std::string description;

    // The user closed the sheet.
    bool isCancellation() const { return authorizationErrorCode == canceled; }

    bool operator==(const AppleAuthorizationFailure&) const = default;
};

// How one Sign in with Apple sheet ended.
using AppleAuthorizationOutcome = std::variant<AppleAuthorization, AppleAuthorizationFailure>;

} // namespace orlune
