#include "OrluneFeatures/Account/AccountSectionState.hpp"

namespace orlune {
namespace {

// The running activity; the last character of each is the ellipsis U+2026.
std::optional<std::string> activity(const AppleAccountPhase& phase) {
    using Kind = AppleAccountPhase::Kind;
    switch (phase.kind()) {
    case Kind::checking:
        return "Checking your account\u2026";
    case Kind::authorizing:
        return "Signing in\u2026";
    case Kind::signingOut:
        return "Signing out\u2026";
    case Kind::deleting:
        return "Deleting your account\u2026";
    case Kind::idle:
    case Kind::failed:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

const AccountSectionState::Deletion AccountSectionState::Deletion::standard{};

AccountSectionState AccountSectionState::make(const std::optional<AppleAccount>& account,
                                              const AppleAccountPhase& phase) {
    using Kind = AppleAccountPhase::Kind;
    AccountSectionState state;
    state.identityValue = account ? account->displayLabel() : "Not signed in";
    state.activityLabel = activity(phase);
    state.errorMessage = phase.errorMessage();
    state.isSignedIn = account.has_value();
    const bool offersSignIn = phase.kind() == Kind::idle || phase.kind() == Kind::checking ||
                              phase.kind() == Kind::authorizing || phase.kind() == Kind::failed;
    state.showsSignInControl = !account && offersSignIn;
    state.showsSignOut = account.has_value() && !state.activityLabel.has_value();
    state.showsDeleteAccount = state.showsSignOut;
    return state;
}

} // namespace orlune
