#pragma once

#include "Core/Account/AppleAccountSnapshot.hpp"
#include "Core/Account/AppleAuthorizationProof.hpp"
#include "Core/Async/Task.hpp"

#include <optional>
#include <string>

namespace orlune {

// The account service client. Operations run one at a time; those that talk to the service
// throw AppleAccountError.
class AppleAccountServicing {
public:
    virtual ~AppleAccountServicing() = default;

    // The current account, or none when signed out.
    virtual Task<std::optional<AppleAccountSnapshot>> refresh() = 0;
    // Signs in with the proof and the nonce the sign-in was requested with.
    virtual Task<AppleAccountSnapshot> signIn(AppleAuthorizationProof proof, std::string nonce) = 0;
    // The identity provider revoked the user's authorization; local only.
    virtual Task<void> authorizationRevoked(std::string appleUserID) = 0;
    virtual Task<void> signOut() = 0;
    virtual Task<void> deleteAccount() = 0;
};

} // namespace orlune
