#include "OrluneFeatures/Account/UnavailableAppleAuthorizationProvider.hpp"

namespace orlune {
namespace {

Task<AppleAuthorizationOutcome> notHandled() {
    AppleAuthorizationOutcome outcome =
        AppleAuthorizationFailure{AppleAuthorizationFailure::notHandled,
                                  std::string(UnavailableAppleAuthorizationProvider::kReason)};
    co_return outcome;
}

} // namespace

std::optional<std::string> UnavailableAppleAuthorizationProvider::unavailableReason() const {
    return std::string(kReason);
}

Task<AppleAuthorizationOutcome>
UnavailableAppleAuthorizationProvider::authorize(AppleAuthorizationRequest) {
    return notHandled();
}

} // namespace orlune
