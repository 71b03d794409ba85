#pragma once

#include <string>
#include <vector>

namespace orlune {

// What the user is asked to share with the app during Sign in with Apple.
enum class AppleAuthorizationScope { fullName, email };

// The request the sign-in control hands to the system's Sign in with Apple sheet. A plain
// value.
struct AppleAuthorizationRequest {
    // Expected back unchanged with the credential.
    std::string state;
    // The SHA-256 digest of the raw nonce, 64 lower-case hexadecimal digits; the raw nonce
    // itself never leaves the process through the request.
    std::string nonce;
    std::vector<AppleAuthorizationScope> requestedScopes;

    bool operator==(const AppleAuthorizationRequest&) const = default;
};

} // namespace orlune
