#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"

#include <optional>
#include <string>

namespace orlune {

// The account signed in with Sign in with Apple, as the account service knows it. A plain value;
// the account session keeps it in this JSON form inside the secure credential store.
struct AppleAccount {
    // The account's identifier at the account service.
    Uuid id;
    // The stable user identifier Sign in with Apple reports.
    std::string appleUserID;
    // The user's name, when known.
    std::optional<std::string> displayName;

    // The trimmed display name, or "Apple account" when there is none or it is blank.
    std::string displayLabel() const;

    bool operator==(const AppleAccount&) const = default;

    // {"id", "appleUserID", "displayName"}; the name key is left out when absent.
    Json toJson() const;
    // Requires "id" and "appleUserID"; a missing or null "displayName" reads as absent.
    static AppleAccount fromJson(const Json& json);
};

} // namespace orlune
