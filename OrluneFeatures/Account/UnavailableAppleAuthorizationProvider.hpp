#pragma once

#include "OrluneFeatures/Account/AppleAuthorizationProviding.hpp"

#include <string_view>

namespace orlune {

// Linux has no Sign in with Apple sheet: this provider says so, and a request made anyway ends
// at once as not handled. Stateless; any thread.
class UnavailableAppleAuthorizationProvider final : public AppleAuthorizationProviding {
public:
    static constexpr std::string_view kReason = "Sign in with Apple is not available on Linux.";

    std::optional<std::string> unavailableReason() const override;
    Task<AppleAuthorizationOutcome> authorize(AppleAuthorizationRequest request) override;
};

} // namespace orlune
