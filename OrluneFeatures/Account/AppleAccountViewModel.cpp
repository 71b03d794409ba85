#include "OrluneFeatures/Account/AppleAccountViewModel.hpp"

#include "Core/Account/AppleAccountError.hpp"
#include "Core/Async/Cancellation.hpp"

#include <utility>

namespace orlune {

AppleAccountViewModel::AppleAccountViewModel(std::shared_ptr<AppleAccountServicing> service)
    : beforeSignOut_(&AppleAccountViewModel::nothingBeforeSignOut)
    , service_(std::move(service))
    , generation_(Uuid::random()) {}

Task<void> AppleAccountViewModel::nothingBeforeSignOut() {
    co_return;
}

void AppleAccountViewModel::setBeforeSignOut(BeforeSignOut callback) {
    beforeSignOut_ = callback ? std::move(callback) : &AppleAccountViewModel::nothingBeforeSignOut;
    observation_.notify(Property::beforeSignOut);
}

void AppleAccountViewModel::setAccount(std::optional<AppleAccount> account) {
    if (account_ == account) {
        return;
    }
    account_ = std::move(account);
    observation_.notify(Property::account);
}

void AppleAccountViewModel::setPhase(Phase phase) {
    if (phase_ == phase) {
        return;
    }
    phase_ = std::move(phase);
    observation_.notify(Property::phase);
}

void AppleAccountViewModel::fail(std::exception_ptr error) {
    std::string message =
        AppleAccountError::serviceUnavailable().errorDescription(); // any other error
    try {
        std::rethrow_exception(error);
    } catch (const AppleAccountError& accountError) {
        if (accountError.kind() == AppleAccountError::Kind::signInRequired) {
            setAccount(std::nullopt);
        }
        message = accountError.errorDescription();
    } catch (...) {
    }
    setPhase(Phase::failed(std::move(message)));
}

// --- refresh -------------------------------------------------------------------------------

Task<void> AppleAccountViewModel::refresh() {
    return refreshOnMain(shared_from_this());
}

Task<void> AppleAccountViewModel::refreshOnMain(std::shared_ptr<AppleAccountViewModel> self) {
    if (self->phase_.isBusy()) {
        co_return;
    }
    const Uuid token = Uuid::random();
    self->generation_ = token;
    self->setPhase(Phase::checking());

    std::optional<AppleAccountSnapshot> snapshot;
    std::exception_ptr error;
    bool cancelled = false;
    try {
        Task<std::optional<AppleAccountSnapshot>> asking = self->service_->refresh();
        snapshot = co_await std::move(asking);
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (...) {
        error = std::current_exception();
    }
    if (self->generation_ != token) {
        co_return; // a later operation owns the state now
    }
    // The page that asked went away: nothing failed, and the account stays as it was known.
    if (cancelled) {
        self->setPhase(Phase::idle());
        co_return;
    }
    if (error) {
        self->fail(error);
        co_return;
    }
    self->setAccount(snapshot ? std::optional<AppleAccount>(snapshot->account) : std::nullopt);
    self->setPhase(Phase::idle());
}

// --- Sign in with Apple --------------------------------------------------------------------

AppleSignInChallenge AppleAccountViewModel::prepareSignIn() {
    if (challenge_) {
        return *challenge_;
    }
    challenge_ = AppleSignInChallenge::make();
    authorizationState_ = challenge_->state;
    generation_ = Uuid::random();
    setPhase(Phase::authorizing());
    return *challenge_;
}

Task<void> AppleAccountViewModel::completeSignIn(AppleAuthorizationProof proof) {
    return completeSignInOnMain(shared_from_this(), std::move(proof));
}

Task<void> AppleAccountViewModel::completeSignInOnMain(std::shared_ptr<AppleAccountViewModel> self,
                                                       AppleAuthorizationProof proof) {
    if (!self->challenge_) {
        co_return;
    }
    const AppleSignInChallenge challenge = *self->challenge_;
    self->challenge_.reset();
    if (!proof.isAcceptedFor(challenge)) {
        self->fail(std::make_exception_ptr(AppleAccountError::invalidAuthorization()));
        co_return;
    }
    // prepareSignIn started this run's generation.
    const Uuid token = self->generation_;

    std::optional<AppleAccountSnapshot> snapshot;
    std::exception_ptr error;
    bool cancelled = false;
    try {
        Task<AppleAccountSnapshot> signingIn = self->service_->signIn(proof, challenge.nonce);
        snapshot = co_await std::move(signingIn);
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (...) {
        error = std::current_exception();
    }
    if (self->generation_ != token) {
        co_return;
    }
    if (cancelled) {
        self->setPhase(Phase::idle());
        co_return;
    }
    if (error) {
        self->fail(error);
        co_return;
    }
    self->authorizationState_.reset();
    self->setAccount(snapshot->account);
    self->setPhase(Phase::idle());
}

Task<void> AppleAccountViewModel::cancelSignIn() {
    return cancelSignInOnMain(shared_from_this());
}

Task<void> AppleAccountViewModel::cancelSignInOnMain(std::shared_ptr<AppleAccountViewModel> self) {
    const std::optional<std::string> pending = std::move(self->authorizationState_);
    self->challenge_.reset();
    self->authorizationState_.reset();
    const Uuid token = Uuid::random();
    self->generation_ = token;
    if (!pending) {
        self->setPhase(Phase::idle());
        co_return;
    }
    std::exception_ptr error;
    try {
        Task<void> revoking = self->service_->authorizationRevoked(*pending);
        co_await std::move(revoking);
    } catch (...) {
        error = std::current_exception();
    }
    if (self->generation_ != token) {
        co_return;
    }
    if (error) {
        self->fail(error);
        co_return;
    }
    self->setPhase(Phase::idle());
}

void AppleAccountViewModel::rejectSignIn() {
    challenge_.reset();
    authorizationState_.reset();
    generation_ = Uuid::random();
    fail(std::make_exception_ptr(AppleAccountError::invalidAuthorization()));
}

// --- Sign-out and deletion -----------------------------------------------------------------

Task<void> AppleAccountViewModel::signOut() {
    return signOutOnMain(shared_from_this());
}

Task<void> AppleAccountViewModel::signOutOnMain(std::shared_ptr<AppleAccountViewModel> self) {
    const Uuid token = Uuid::random();
    self->generation_ = token;
    self->challenge_.reset();
    self->authorizationState_.reset();
    self->setPhase(Phase::signingOut());
    self->setAccount(std::nullopt);

    std::exception_ptr error;
    try {
        const BeforeSignOut before = self->beforeSignOut_;
        Task<void> preparing = before();
        co_await std::move(preparing);
        Task<void> signingOut = self->service_->signOut();
        co_await std::move(signingOut);
    } catch (...) {
        error = std::current_exception();
    }
    // A sign-in (or another sign-out) that started meanwhile is newer: its outcome stands.
    if (self->generation_ != token) {
        co_return;
    }
    if (error) {
        self->fail(error);
        co_return;
    }
    self->setPhase(Phase::idle());
}

Task<void> AppleAccountViewModel::deleteAccount() {
    return deleteAccountOnMain(shared_from_this());
}

Task<void> AppleAccountViewModel::deleteAccountOnMain(std::shared_ptr<AppleAccountViewModel> self) {
    if (!self->account_ || self->phase_.isBusy()) {
        co_return;
    }
    self->generation_ = Uuid::random();
    self->challenge_.reset();
    self->authorizationState_.reset();
    self->setPhase(Phase::deleting());

    std::exception_ptr error;
    try {
        const BeforeSignOut before = self->beforeSignOut_;
        Task<void> preparing = before();
        co_await std::move(preparing);
        Task<void> deleting = self->service_->deleteAccount();
        co_await std::move(deleting);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        self->fail(error);
        co_return;
    }
    self->setAccount(std::nullopt);
    self->setPhase(Phase::idle());
}

} // namespace orlune
