#pragma once

#include "Core/Json/Json.hpp"

#include <string>

namespace orlune {

// The body of the sign-in request: the proof Sign in with Apple returned and the raw nonce the
// request was made with (the identity token carries only its digest).
struct AccountLoginRequest {
    std::string identityToken;
    std::string authorizationCode;
    std::string rawNonce;

    bool operator==(const AccountLoginRequest&) const = default;

    // {"identityToken", "authorizationCode", "rawNonce"}, all written.
    Json toJson() const;
    static AccountLoginRequest fromJson(const Json& json);
};

} // namespace orlune
