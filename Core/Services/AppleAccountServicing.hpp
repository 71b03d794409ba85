#pragma once

#include "Core/Account/AppleAccountSnapshot.hpp"
#include "Core/Account/AppleAuthorizationProof.hpp"
#include "Core/Async/Task.hpp"

#include <optional>
#include <string>

namespace orlune {

// The account service client. Operations run one at a time; those that fail throw
// AppleAccountError, or Cancelled when their answer came after the session was cleared or
// replaced, or when the calling task was cancelled.
class AppleAccountServicing {
public:
    virtual ~AppleAccountServicing() = default;

    // The current account, or none when signed out.
    virtual Task<std::optional<AppleAccountSnapshot>> refresh() = 0;
    // Signs in with the proof and the raw nonce the sign-in was requested with.
    virtual Task<AppleAccountSnapshot> signIn(AppleAuthorizationProof proof, std::string nonce) = 0;
    // The authorization that carried `state` ended without a sign-in (the sheet was cancelled):
    // the session it started, if any, is forgotten. Local only; throws only when clearing fails.
    virtual Task<void> authorizationRevoked(std::string state) = 0;
    virtual Task<void> signOut() = 0;
    virtual Task<void> deleteAccount() = 0;
};

} // namespace orlune
