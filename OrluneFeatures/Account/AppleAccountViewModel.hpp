#pragma once

#include "Core/Account/AppleAccount.hpp"
#include "Core/Account/AppleAuthorizationProof.hpp"
#include "Core/Account/AppleSignInChallenge.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Services/AppleAccountServicing.hpp"
#include "OrluneFeatures/Account/AccountSectionState.hpp"
#include "OrluneFeatures/Account/AppleAccountPhase.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The desktop side of the user's account: which Apple account is signed in with the account
// service, what the account area is doing, and the message of the last failure. It runs every
// account operation through the service and keeps the state and nonce of a Sign in with Apple
// exchange, whose two halves the sign-in control performs.
//
// Main thread only: start the asynchronous operations on the main executor. None of them
// throws; every failure ends in the phase failed with a user-facing message. Late outcomes are
// dropped by a generation token: refresh, completeSignIn, cancelSignIn and signOut apply their
// outcome only while no later operation has replaced it. Make it with std::make_shared.
//
// account and phase notify their observers only when the new value differs; beforeSignOut on
// every assignment.
class AppleAccountViewModel : public std::enable_shared_from_this<AppleAccountViewModel> {
public:
    using Phase = AppleAccountPhase;
    enum class Property { account, phase, beforeSignOut };
    // Awaited on the main thread before signing out and before deleting the account.
    using BeforeSignOut = std::function<Task<void>()>;

    // Calls nothing: the account stays unknown until the first refresh. Cannot fail.
    explicit AppleAccountViewModel(std::shared_ptr<AppleAccountServicing> service);
    AppleAccountViewModel(const AppleAccountViewModel&) = delete;
    AppleAccountViewModel& operator=(const AppleAccountViewModel&) = delete;

    // The signed-in account; none when signed out or not yet known.
    const std::optional<AppleAccount>& account() const { return account_; }
    const Phase& phase() const { return phase_; }
    // The message of failed; none otherwise.
    std::optional<std::string> errorMessage() const { return phase_.errorMessage(); }
    bool isBusy() const { return phase_.isBusy(); }
    // What the account section shows now.
    AccountSectionState sectionState() const { return AccountSectionState::make(account_, phase_); }

    // Replaces the callback awaited before sign-out and deletion; initially one that does
    // nothing. An empty callback counts as that one.
    void setBeforeSignOut(BeforeSignOut callback);

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // Asks the service for the signed-in account. Ignored while busy.
    Task<void> refresh();
    // Ends the session with the service, in every phase; the account disappears at once.
    Task<void> signOut();
    // Deletes the account at the service. Ignored without an account or while busy; the
    // account stays shown when the deletion fails.
    Task<void> deleteAccount();

    // The state and nonce for a Sign in with Apple request: the challenge already held, or a
    // new one from the secure random source, which opens the phase authorizing.
    AppleSignInChallenge prepareSignIn();
    // Takes the challenge and, when the proof matches it, signs in with the proof and the raw
    // nonce. Does nothing without a challenge.
    Task<void> completeSignIn(AppleAuthorizationProof proof);
    // The user cancelled the sign-in sheet: the authorization is revoked with the service and
    // the phase returns to idle.
    Task<void> cancelSignIn();
    // The sheet failed, or returned nothing usable: failed with "Apple sign-in could not be
    // verified. Please try again."
    void rejectSignIn();

private:
    void setAccount(std::optional<AppleAccount> account);
    void setPhase(Phase phase);
    // The failure step: the error's message in failed; signInRequired also clears the account.
    void fail(std::exception_ptr error);

    static Task<void> nothingBeforeSignOut();
    static Task<void> refreshOnMain(std::shared_ptr<AppleAccountViewModel> self);
    static Task<void> signOutOnMain(std::shared_ptr<AppleAccountViewModel> self);
    static Task<void> deleteAccountOnMain(std::shared_ptr<AppleAccountViewModel> self);
    static Task<void> completeSignInOnMain(std::shared_ptr<AppleAccountViewModel> self,
                                           AppleAuthorizationProof proof);
    static Task<void> cancelSignInOnMain(std::shared_ptr<AppleAccountViewModel> self);

    std::optional<AppleAccount> account_;
    Phase phase_;
    BeforeSignOut beforeSignOut_;
    std::shared_ptr<AppleAccountServicing> service_;
    std::optional<AppleSignInChallenge> challenge_;
    Uuid generation_;
    std::optional<std::string> authorizationState_;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
