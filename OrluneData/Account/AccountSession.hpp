#pragma once

#include "Core/Account/AppleAccount.hpp"
#include "Core/Json/Json.hpp"

#include <string>

namespace orlune {

// The session the account client keeps in the secure credential store: who is signed in, the
// bearer token the account service gave, and when it ends. A plain value; it holds a secret,
// so it goes nowhere but the secure store and the Authorization header.
struct AccountSession {
    AppleAccount account;
    std::string token;
    // Seconds since 1970-01-01 00:00 UTC.
    double expiresAt = 0;

    bool operator==(const AccountSession&) const = default;

    // {"account", "token", "expiresAt"}.
    Json toJson() const;
    // All three keys required; throws JsonDecodingError otherwise.
    static AccountSession fromJson(const Json& json);
};

} // namespace orlune
