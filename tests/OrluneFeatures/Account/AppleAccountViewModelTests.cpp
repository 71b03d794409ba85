/*
 * Drives the account view model through refresh, sign-in, cancel, sign-out and deletion, checking
 * its account and phase and the calls the service received. A task begun with h.start runs until
 * it has to wait, so the in-between phase can be read; the test then answers the open call and
 * h.settle runs the model until it has taken in the result. Open calls queue up in the service,
 * which lets a test answer them late or in another order. Several tests rest on one rule: a result
 * that arrives after a newer operation has begun must not change the state.
 */
#include "Core/Async/Cancellation.hpp"
#include "tests/OrluneFeatures/Account/AccountFakes.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orlune::accounttest {
namespace {

using Kind = AppleAccountError::Kind;
using Phase = AppleAccountViewModel::Phase;
using Names = std::vector<std::string>;

// Takes the completion by value so that it lives in the coroutine's frame while suspended; a
// reference could outlive what it points to.
Task<void> waitFor(Completion<void> done) {
    co_await std::move(done);
}

// Holds a new harness for each test. h must stay declared before the two references, since members
// are initialized in order and both bind to objects h owns. Calls a test leaves open are failed by
// the harness when it is destroyed.
class AccountViewModel : public ::testing::Test {
protected:
    AccountModelHarness h;
    ScriptedAccountService& service = *h.service;
    AppleAccountViewModel& model = *h.model;

    // Copies the challenge's state into the proof, which the model compares before it calls the
    // service. A proof for an older challenge is therefore refused or ignored.
    AppleAuthorizationProof proofFor(const AppleSignInChallenge& challenge) const {
        return AppleAuthorizationProof{"token", "code", kAda.appleUserID, challenge.state,
                                       kAda.displayName};
    }
};

TEST_F(AccountViewModel, StartsUnknownAndIdleWithoutCallingTheService) {
    EXPECT_EQ(model.account(), std::nullopt);
    EXPECT_EQ(model.phase(), Phase::idle());
    EXPECT_FALSE(model.isBusy());
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    EXPECT_TRUE(service.calls.empty());
}

TEST_F(AccountViewModel, RefreshChecksThenShowsWhatTheServiceKnows) {
    // The service has not answered yet, so the task is parked there and the phase reads checking.
    h.start(model.refresh());
    EXPECT_EQ(model.phase(), Phase::checking());
    service.answerRefresh(kAda);
    h.settle();
    EXPECT_EQ(model.account(), kAda);
    EXPECT_EQ(model.phase(), Phase::idle());

    // No snapshot: signed out.
    h.start(model.refresh());
    service.answerRefresh(std::nullopt);
    h.settle();
    EXPECT_EQ(model.account(), std::nullopt);
    EXPECT_EQ(model.phase(), Phase::idle());
    EXPECT_EQ(service.callNames(), (Names{"refresh", "refresh"}));
}

TEST_F(AccountViewModel, FailuresEndInFailedWithTheirMessage) {
    struct Row {
        std::exception_ptr error;
        std::string message;
        bool clearsAccount;
    };
    const std::vector<Row> rows{
        {std::make_exception_ptr(AppleAccountError::invalidAuthorization()),
         message(Kind::invalidAuthorization), false},
        {std::make_exception_ptr(AppleAccountError::signInRequired()),
         message(Kind::signInRequired), true},
        {std::make_exception_ptr(AppleAccountError::serviceUnavailable()),
         message(Kind::serviceUnavailable), false},
        {std::make_exception_ptr(AppleAccountError::secureStorageUnavailable()),
         message(Kind::secureStorageUnavailable), false},
        // Any other error reads as an unavailable service.
        {std::make_exception_ptr(std::runtime_error("socket closed")),
         "The account service is unavailable. You can still use and save notes locally.", false},
    };
    for (const Row& row : rows) {
        // Resets what the previous row left behind: the sign-in replaces the failed phase and
        // restores the account that signInRequired cleared. It also shows that a failed phase does
        // not block a new sign-in.
        h.signIn();
        ASSERT_EQ(model.account(), kAda);
        h.start(model.refresh());
        service.fail(row.error);
        h.settle();
        EXPECT_EQ(model.phase(), Phase::failed(row.message));
        EXPECT_EQ(model.errorMessage(), row.message);
        // signInRequired is the one row that drops the account; after the others the user stays
        // signed in and just sees the message.
        EXPECT_EQ(model.account().has_value(), !row.clearsAccount) << row.message;
    }
}

TEST_F(AccountViewModel, ACancelledRefreshEndsQuietlyAndKeepsTheAccount) {
    // The account page that asked is left while the service is still answering.
    auto running = spawn(h.executor, model.refresh());
    h.settle();
    EXPECT_EQ(model.phase(), Phase::checking());
    // Cancels the model's task, not the service's call. That call stays in the fake's queue, which
    // is why it can still be answered below.
    running.cancel();
    h.settle();
    EXPECT_EQ(model.phase(), Phase::idle());
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    // The service's late answer finds no one waiting.
    service.answerRefresh(kAda);
    h.settle();
    EXPECT_EQ(model.account(), std::nullopt);

    h.signIn();
    h.start(model.refresh());
    // Here the cancellation comes from the service as an error instead of from the task's handle,
    // and it must end the same way: idle, no message, account kept.
    service.fail(std::make_exception_ptr(Cancelled()));
    h.settle();
    EXPECT_EQ(model.phase(), Phase::idle());
    EXPECT_EQ(model.account(), kAda);
}

TEST_F(AccountViewModel, RefreshWhileBusyChangesNothing) {
    // Compares both the call count and the phase, since a refresh could leave the service alone
    // and still overwrite the phase of the running operation.
    const auto busyRefresh = [&] {
        const auto before = service.calls.size();
        const Phase phase = model.phase();
        h.start(model.refresh());
        EXPECT_EQ(service.calls.size(), before);
        EXPECT_EQ(model.phase(), phase);
    };
    h.start(model.refresh());
    busyRefresh(); // checking
    service.answerRefresh(kAda);
    h.settle();

    (void)model.prepareSignIn();
    busyRefresh(); // authorizing
    // Preparing a sign-in already makes the model busy, though no service call is open yet.
    // Cancelling sends authorizationRevoked, and that is the call succeed ends.
    h.start(model.cancelSignIn());
    service.succeed();
    h.settle();

    // Deletion needs an account, which the refresh answered above has supplied. The sign-out after
    // it runs with none, so these two steps cannot swap places without signing in again.
    h.start(model.deleteAccount());
    busyRefresh(); // deleting
    service.succeed();
    h.settle();

    h.start(model.signOut());
    busyRefresh(); // signing out
    service.succeed();
    h.settle();
    EXPECT_EQ(model.phase(), Phase::idle());
}

TEST_F(AccountViewModel, ARefreshAnsweredAfterSignOutStartedIsDropped) {
    h.signIn();
    h.start(model.refresh());
    // Two calls are now open. answerRefresh picks the refresh and the later succeed picks the
    // sign-out, because the fake matches by kind before age.
    h.start(model.signOut());
    service.answerRefresh(kAda);
    h.settle();
    // Sign-out clears the account as it starts, and the refresh's answer must not bring it back
    // while the phase is still signingOut.
    EXPECT_EQ(model.account(), std::nullopt);
    EXPECT_EQ(model.phase(), Phase::signingOut());
    service.succeed();
    h.settle();
    EXPECT_EQ(model.phase(), Phase::idle());
}

TEST_F(AccountViewModel, PrepareSignInKeepsOneChallengeUntilItIsUsed) {
    const auto first = model.prepareSignIn();
    EXPECT_EQ(model.phase(), Phase::authorizing());
    // A UUID's text has 32 hex digits and 4 hyphens, 36 characters in all. Parsing and printing it
    // again must give the same spelling.
    EXPECT_EQ(first.state.size(), 36u);
    EXPECT_EQ(first.state, Uuid::parse(first.state)->uuidString());
    EXPECT_EQ(first.nonce.size(), 72u);
    // Asking again while authorizing returns the same challenge, so a proof made for the first
    // call still matches. Completing the sign-in uses it up, and the next call makes a new one.
    EXPECT_EQ(model.prepareSignIn(), first);
    EXPECT_EQ(model.phase(), Phase::authorizing());

    h.start(model.completeSignIn(proofFor(first)));
    service.answerSignIn(kAda);
    h.settle();
    const auto next = model.prepareSignIn();
    EXPECT_NE(next.state, first.state);
    EXPECT_NE(next.nonce, first.nonce);
}

TEST_F(AccountViewModel, CompletesASignInWithTheRawNonce) {
    const auto challenge = model.prepareSignIn();
    h.start(model.completeSignIn(proofFor(challenge)));
    // Asserts instead of expecting, because indexing an empty call list below would be undefined
    // behavior.
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].name, "signIn");
    EXPECT_EQ(service.calls[0].text, challenge.nonce); // not its digest
    EXPECT_EQ(service.calls[0].proof, proofFor(challenge));
    EXPECT_EQ(model.phase(), Phase::authorizing());
    service.answerSignIn(kAda);
    h.settle();
    EXPECT_EQ(model.account(), kAda);
    EXPECT_EQ(model.phase(), Phase::idle());
    // The authorization ended in a sign-in: cancelling now revokes nothing.
    h.start(model.cancelSignIn());
    EXPECT_EQ(service.callNames(), (Names{"signIn"}));
}

TEST_F(AccountViewModel, ARejectedProofFailsWithoutCallingTheService) {
    const std::string invalid = message(Kind::invalidAuthorization);
    // Breaks one field in each proof: a wrong state, a missing state, then an empty token, code
    // and user id. The proofs are built from the challenge passed in, because every turn of the
    // loop prepares its own; otherwise the state would be wrong in all five and hide the other
    // checks.
    const auto variants = [&](const AppleSignInChallenge& c) {
        std::vector<AppleAuthorizationProof> proofs(5, proofFor(c));
        proofs[0].state = "another state";
        proofs[1].state.reset();
        proofs[2].identityToken.clear();
        proofs[3].authorizationCode.clear();
        proofs[4].userID.clear();
        return proofs;
    };
    for (std::size_t i = 0; i < 5; ++i) {
        const auto challenge = model.prepareSignIn();
        h.start(model.completeSignIn(variants(challenge)[i]));
        EXPECT_EQ(model.phase(), Phase::failed(invalid)) << i;
        // The challenge is gone: a good proof now does nothing.
        h.start(model.completeSignIn(proofFor(challenge)));
        EXPECT_EQ(model.phase(), Phase::failed(invalid)) << i;
    }
    EXPECT_TRUE(service.calls.empty());
}

TEST_F(AccountViewModel, ACompletionAfterCancelOrRejectDoesNothing) {
    auto challenge = model.prepareSignIn();
    h.start(model.cancelSignIn());
    service.succeed();
    h.settle();
    h.start(model.completeSignIn(proofFor(challenge)));
    EXPECT_EQ(model.phase(), Phase::idle());

    challenge = model.prepareSignIn();
    // Rejecting differs from cancelling: it ends in failed instead of idle and tells the service
    // nothing. The single authorizationRevoked in the final list comes from the cancel above.
    model.rejectSignIn();
    EXPECT_EQ(model.phase(), Phase::failed(message(Kind::invalidAuthorization)));
    h.start(model.completeSignIn(proofFor(challenge)));
    EXPECT_EQ(model.phase(), Phase::failed(message(Kind::invalidAuthorization)));
    EXPECT_EQ(service.callNames(), (Names{"authorizationRevoked"}));
}

TEST_F(AccountViewModel, ASignInTheServiceRefusesEndsAsItSays) {
    // Starts signed in to show that a refused second sign-in also clears the account already held,
    // when the error is signInRequired.
    h.signIn();
    auto challenge = model.prepareSignIn();
    h.start(model.completeSignIn(proofFor(challenge)));
    service.fail(AppleAccountError::signInRequired());
    h.settle();
    EXPECT_EQ(model.account(), std::nullopt);
    EXPECT_EQ(model.phase(), Phase::failed(message(Kind::signInRequired)));

    // A cancelled sign-in ends quietly.
    challenge = model.prepareSignIn();
    h.start(model.completeSignIn(proofFor(challenge)));
    service.fail(std::make_exception_ptr(Cancelled()));
    h.settle();
    EXPECT_EQ(model.phase(), Phase::idle());
}

TEST_F(AccountViewModel, CancelRevokesThePreparedAuthorizationOnce) {
    const auto challenge = model.prepareSignIn();
    h.start(model.cancelSignIn());
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].name, "authorizationRevoked");
    EXPECT_EQ(service.calls[0].text, challenge.state);
    service.succeed();
    h.settle();
    EXPECT_EQ(model.phase(), Phase::idle());

    // The first cancel used up the challenge, so there is nothing left to revoke and the count
    // stays at 1.
    h.start(model.cancelSignIn());
    EXPECT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(model.phase(), Phase::idle());

    // Clearing the session can fail.
    (void)model.prepareSignIn();
    h.start(model.cancelSignIn());
    service.fail(AppleAccountError::secureStorageUnavailable());
    h.settle();
    EXPECT_EQ(model.phase(), Phase::failed(message(Kind::secureStorageUnavailable)));
}

TEST_F(AccountViewModel, DeletesOnlyASignedInAccountThatIsNotBusy) {
    // With no account there is nothing to delete, so the request ends before it reaches the
    // service.
    h.start(model.deleteAccount());
    EXPECT_TRUE(service.calls.empty());
    h.signIn();
    h.start(model.refresh());
    h.start(model.deleteAccount()); // busy checking
    EXPECT_EQ(service.callNames(), (Names{"signIn", "refresh"}));
    service.answerRefresh(kAda);
    h.settle();

    h.start(model.deleteAccount());
    EXPECT_EQ(model.phase(), Phase::deleting());
    // A failed deletion keeps the account, because the service may still have it. The second
    // attempt below starts from the failed phase and must be let through.
    service.fail(AppleAccountError::serviceUnavailable());
    h.settle();
    EXPECT_EQ(model.account(), kAda);
    EXPECT_EQ(model.phase(), Phase::failed(message(Kind::serviceUnavailable)));

    h.start(model.deleteAccount());
    service.succeed();
    h.settle();
    EXPECT_EQ(model.account(), std::nullopt);
    EXPECT_EQ(model.phase(), Phase::idle());
}

TEST_F(AccountViewModel, SignsOutInEveryPhaseAfterTheOwnersCallback) {
    // Left unresolved at first, it holds the sign-out between clearing the account and calling the
    // service, so both sides of that gap can be checked.
    CompletionSource<> flushed;
    int before = 0;
    model.setBeforeSignOut([&]() -> Task<void> {
        ++before;
        return waitFor(flushed.completion());
    });
    h.signIn();
    h.start(model.signOut());
    EXPECT_EQ(model.account(), std::nullopt);
    EXPECT_EQ(model.phase(), Phase::signingOut());
    EXPECT_EQ(before, 1);
    EXPECT_EQ(service.callNames(), (Names{"signIn"})); // waits for the callback
    flushed.resolve();
    h.settle();
    EXPECT_EQ(service.callNames(), (Names{"signIn", "signOut"}));
    // The account is not put back when the service fails: the user stays signed out and sees the
    // error.
    service.fail(AppleAccountError::serviceUnavailable());
    h.settle();
    EXPECT_EQ(model.phase(), Phase::failed(message(Kind::serviceUnavailable)));
    EXPECT_EQ(model.account(), std::nullopt);

    // Without an account, the service still hears of it.
    model.setBeforeSignOut({});
    // The phase is failed and the account empty at this point, and neither stops the call.
    h.start(model.signOut());
    service.succeed();
    h.settle();
    EXPECT_EQ(service.callNames(), (Names{"signIn", "signOut", "signOut"}));
    EXPECT_EQ(model.phase(), Phase::idle());
}

TEST_F(AccountViewModel, ALateSignOutCannotOverwriteANewerSignIn) {
    h.signIn();
    h.start(model.signOut());
    ASSERT_EQ(service.callNames(), (Names{"signIn", "signOut"}));

    // While the sign-out waits for the service, the user signs in again.
    const auto challenge = model.prepareSignIn();
    // prepareSignIn is accepted while the phase is signingOut, unlike a refresh. The sign-out is
    // now the older open call, but answerSignIn looks for a sign-in and passes over it.
    h.start(model.completeSignIn(proofFor(challenge)));
    service.answerSignIn(kAda);
    h.settle();
    ASSERT_EQ(model.account(), kAda);

    // The sign-out's late failure would clear the account and show an error.
    service.fail(AppleAccountError::signInRequired());
    h.settle();
    EXPECT_EQ(model.account(), kAda);
    EXPECT_EQ(model.phase(), Phase::idle());

    // Nor does a late success change the newer state.
    h.start(model.signOut());
    (void)model.prepareSignIn();
    service.succeed();
    // The newer operation here is just a prepared challenge with no service call of its own, and
    // that is enough to make the sign-out's result stale.
    h.settle();
    EXPECT_EQ(model.phase(), Phase::authorizing());
}

TEST_F(AccountViewModel, ASignInAnsweredAfterSignOutIsDropped) {
    const auto challenge = model.prepareSignIn();
    h.start(model.completeSignIn(proofFor(challenge)));
    h.start(model.signOut());
    // The account must stay empty although the service accepted the sign-in, since the sign-out
    // began later. That sign-out is still open when the test ends, and the harness closes it.
    service.answerSignIn(kAda);
    h.settle();
    EXPECT_EQ(model.account(), std::nullopt);
    EXPECT_EQ(model.phase(), Phase::signingOut());
}

TEST_F(AccountViewModel, NotifiesOnlyOfChanges) {
    int accountChanges = 0;
    int phaseChanges = 0;
    int callbackChanges = 0;
    const auto a =
        model.observe(AppleAccountViewModel::Property::account, [&] { ++accountChanges; });
    const auto p = model.observe(AppleAccountViewModel::Property::phase, [&] { ++phaseChanges; });
    const auto c =
        model.observe(AppleAccountViewModel::Property::beforeSignOut, [&] { ++callbackChanges; });
    h.start(model.refresh()); // idle -> checking
    service.answerRefresh(std::nullopt);
    h.settle(); // checking -> idle; the account stays none
    EXPECT_EQ(phaseChanges, 2);
    EXPECT_EQ(accountChanges, 0);
    h.signIn(); // -> authorizing -> idle; account set
    EXPECT_EQ(phaseChanges, 4);
    EXPECT_EQ(accountChanges, 1);
    h.start(model.refresh());
    service.answerRefresh(kAda); // the same account again
    h.settle();
    EXPECT_EQ(accountChanges, 1);
    // Unlike the account, the callback counts as changed on every set, even when an empty one
    // replaces an empty one.
    model.setBeforeSignOut({});
    model.setBeforeSignOut({});
    EXPECT_EQ(callbackChanges, 2);
}

// The section state is read afresh after each step and must match the account and phase of that
// moment, including the label shown while the refresh is open.
TEST_F(AccountViewModel, SectionStateFollowsAccountAndPhase) {
    EXPECT_EQ(model.sectionState(), AccountSectionState::make(std::nullopt, Phase::idle()));
    h.start(model.refresh());
    EXPECT_EQ(model.sectionState().activityLabel, "Checking your account\u2026");
    service.answerRefresh(kAda);
    h.settle();
    EXPECT_EQ(model.sectionState().identityValue, "Ada Lovelace");
    EXPECT_TRUE(model.sectionState().showsSignOut);
}

} // namespace
} // namespace orlune::accounttest
