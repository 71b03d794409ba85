#pragma once

#include "Core/Async/Task.hpp"
#include "OrluneFeatures/Account/AppleAuthorizationOutcome.hpp"
#include "OrluneFeatures/Account/AppleAuthorizationRequest.hpp"

#include <optional>
#include <string>

namespace orlune {

// The system's Sign in with Apple sheet, behind which the platform's implementation sits.
// Main thread.
class AppleAuthorizationProviding {
public:
    virtual ~AppleAuthorizationProviding() = default;

    // Why this system cannot sign in with Apple, as a text for the user; none where it can.
    virtual std::optional<std::string> unavailableReason() const = 0;
    // Shows the sheet for `request` and ends with what it returned. Never throws: every way a
    // sheet can end is an outcome.
    virtual Task<AppleAuthorizationOutcome> authorize(AppleAuthorizationRequest request) = 0;
};

} // namespace orlune
