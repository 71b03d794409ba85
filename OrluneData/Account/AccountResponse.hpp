#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"

#include <optional>
#include <string>

namespace orlune {

// What the account service answers to the account and session requests. The service spells
// its identifiers with a lower-case final "d" ("accountId", "appleUserId"); other keys of the
// answer are ignored. toJson writes the same form, as the service would.
struct AccountResponse {
    Uuid accountID;
    std::string appleUserID;
    // Present in a sign-in answer; absent or null reads as none.
    std::optional<std::string> sessionToken;
    // Seconds since 1970-01-01 00:00 UTC.
    std::optional<double> expiresAt;

    bool operator==(const AccountResponse&) const = default;

    // Requires "accountId" (a UUID text) and "appleUserId"; throws JsonDecodingError otherwise.
    static AccountResponse fromJson(const Json& json);
    Json toJson() const;
};

} // namespace orlune
