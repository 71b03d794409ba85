/*
 * Checks the sign-in button's control against the account view model, with scripted fakes for the
 * service and the sheet. A request made by the control moves the model to authorizing and leaves a
 * challenge held; the outcome, passed by hand to complete or delivered by the provider during
 * press, then ends in a service call or a failed phase. Service calls stay pending until the test
 * answers them, so a test starts work, looks at the phase, answers and settles. The last tests
 * cover name formatting and a provider that has no sheet to show.
 */
#include "Core/Account/AppleSignInChallenge.hpp"
#include "OrluneFeatures/Account/AppleSignInControl.hpp"
#include "OrluneFeatures/Account/UnavailableAppleAuthorizationProvider.hpp"
#include "tests/OrluneFeatures/Account/AccountFakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orlune::accounttest {
namespace {

using Kind = AppleAccountError::Kind;
using Phase = AppleAccountViewModel::Phase;
using Names = std::vector<std::string>;

// Copies the characters one for one, without a terminating zero, because a credential holds its
// token and code as raw bytes.
std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class SignInControl : public ::testing::Test {
protected:
    // Declared first because the members below are initialized from it in declaration order: two
    // references into the harness, then the control, which also needs the provider to exist.
    AccountModelHarness h;
    ScriptedAccountService& service = *h.service;
    AppleAccountViewModel& model = *h.model;
    std::shared_ptr<ScriptedAuthorizationProvider> provider =
        std::make_shared<ScriptedAuthorizationProvider>();
    AppleSignInControl control{h.model, provider, {&h.executor}};

    // What a sheet returns; the state is the test's to set.
    static AppleIDCredential credential() {
        return AppleIDCredential{kAda.appleUserID, std::nullopt, bytes("identity-token"),
                                 bytes("authorization-code"),
                                 PersonNameComponents{"Ada", "Lovelace"}};
    }
};

TEST_F(SignInControl, IsWhiteOnDarkAndBlackOnLight) {
    EXPECT_EQ(AppleSignInControl::buttonStyle(AppleSignInControl::ColorScheme::dark),
              AppleSignInControl::ButtonStyle::white);
    EXPECT_EQ(AppleSignInControl::buttonStyle(AppleSignInControl::ColorScheme::light),
              AppleSignInControl::ButtonStyle::black);
    EXPECT_EQ(AppleSignInControl::kAccessibilityIdentifier, "account.signInWithApple");
    EXPECT_EQ(AppleSignInControl::kMinimumHeight, 44);
}

TEST_F(SignInControl, IsDisabledWhileTheModelIsBusy) {
    EXPECT_TRUE(control.isEnabled());
    // The refresh stays pending until the service answers, which is what makes the checking phase
    // visible to the next line.
    h.start(model.refresh());
    EXPECT_FALSE(control.isEnabled()); // checking
    service.answerRefresh(kAda);
    h.settle();
    EXPECT_TRUE(control.isEnabled());
    (void)model.prepareSignIn();
    EXPECT_FALSE(control.isEnabled()); // authorizing
    // Rejecting ends the attempt in a failed phase, which does not count as busy, so the user can
    // press again.
    model.rejectSignIn();
    EXPECT_TRUE(control.isEnabled()); // failed
    h.start(model.deleteAccount());
    EXPECT_FALSE(control.isEnabled()); // deleting
    // A failing service must also end the busy phase; otherwise the sign-out below could not be
    // told apart from a deletion still running.
    service.fail(AppleAccountError::serviceUnavailable());
    h.settle();
    h.start(model.signOut());
    EXPECT_FALSE(control.isEnabled()); // signing out
    service.succeed();
    h.settle();
    EXPECT_TRUE(control.isEnabled());
}

TEST_F(SignInControl, RequestsTheFullNameWithTheDigestOfTheNonce) {
    const auto request = control.makeRequest();
    EXPECT_EQ(model.phase(), Phase::authorizing());
    const auto challenge = model.prepareSignIn(); // the one the request was made from
    EXPECT_EQ(request.state, challenge.state);
    EXPECT_EQ(request.nonce, AppleSignInChallenge::sha256Hex(challenge.nonce));
    // SHA-256 yields 32 bytes, and two hex digits for each make 64 characters.
    EXPECT_EQ(request.nonce.size(), 64u);
    // Only lowercase digits pass, as the digest is compared as text and "AB" would differ from
    // "ab".
    EXPECT_TRUE(std::all_of(request.nonce.begin(), request.nonce.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }));
    EXPECT_NE(request.nonce, challenge.nonce);
    EXPECT_EQ(request.requestedScopes,
              std::vector<AppleAuthorizationScope>{AppleAuthorizationScope::fullName});
    // A second request while the challenge is held carries the same state and nonce.
    EXPECT_EQ(control.makeRequest(), request);
}

TEST_F(SignInControl, APressSignsInThroughTheSheet) {
    provider->outcome = AppleAuthorization{credential()};
    // credential() leaves the state empty, yet the proof expected below carries request.state, so
    // the fake sheet has to fill it in from the request.
    provider->echoesState = true;

    // Disabled while busy: no sheet.
    h.start(model.refresh());
    h.start(control.press());
    EXPECT_TRUE(provider->requests.empty());
    // Answering with no account ends the check while leaving the user signed out, so the next
    // press finds the button enabled.
    service.answerRefresh(std::nullopt);
    h.settle();

    h.start(control.press());
    ASSERT_EQ(provider->requests.size(), 1u);
    const auto& request = provider->requests[0];
    // One press goes through the sheet and on to the service without a settle in between; the
    // earlier refresh is still first in the list.
    ASSERT_EQ(service.callNames(), (Names{"refresh", "signIn"}));
    const auto& call = service.calls.back();
    // The token and code bytes arrive as strings, and the two name parts are joined into one
    // display name.
    EXPECT_EQ(call.proof,
              (AppleAuthorizationProof{"identity-token", "authorization-code", kAda.appleUserID,
                                       request.state, "Ada Lovelace"}));
    // The raw nonce goes to the service, its digest went to the sheet.
    EXPECT_EQ(call.text.size(), 72u);
    EXPECT_EQ(AppleSignInChallenge::sha256Hex(call.text), request.nonce);
    service.answerSignIn(kAda);
    h.settle();
    EXPECT_EQ(model.account(), kAda);
    EXPECT_EQ(model.phase(), Phase::idle());
    EXPECT_FALSE(model.sectionState().showsSignInControl);
}

// Cancelling is not an error for the user, but the service is still told, by the state of the
// abandoned challenge, and the model is idle once it has answered.
TEST_F(SignInControl, ACancelledSheetEndsIdleWithoutAMessage) {
    const auto request = control.makeRequest();
    control.complete(AppleAuthorizationFailure{AppleAuthorizationFailure::canceled, "closed"});
    h.settle();
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].name, "authorizationRevoked");
    EXPECT_EQ(service.calls[0].text, request.state);
    service.succeed();
    h.settle();
    EXPECT_EQ(model.phase(), Phase::idle());
    EXPECT_EQ(model.errorMessage(), std::nullopt);
}

TEST_F(SignInControl, AnUnusableOutcomeIsRejectedWithoutCallingTheService) {
    auto noToken = credential();
    noToken.identityToken.reset();
    auto noCode = credential();
    noCode.authorizationCode.reset();
    auto badToken = credential();
    // 0xFF never occurs in UTF-8, so these bytes cannot be read as text even though a token is
    // present.
    badToken.identityToken = std::vector<std::uint8_t>{0x65, 0xFF, 0x66};
    auto badCode = credential();
    // 0xC0 is likewise never valid in UTF-8: 0xC0 0xAF is an overlong form of "/".
    badCode.authorizationCode = std::vector<std::uint8_t>{0xC0, 0xAF};
    const std::vector<AppleAuthorizationOutcome> outcomes{
        AppleAuthorization{std::nullopt}, // a credential of another kind
        AppleAuthorization{noToken},
        AppleAuthorization{noCode},
        AppleAuthorization{badToken},
        AppleAuthorization{badCode},
        AppleAuthorizationFailure{AppleAuthorizationFailure::failed, "failed"},
        AppleAuthorizationFailure{AppleAuthorizationFailure::unknown, "unknown"},
        AppleAuthorizationFailure{std::nullopt, "another kind of error"},
    };
    // Each round starts from the failed phase of the one before, and makeRequest begins a new
    // attempt. The phase is checked before settling because the rejection happens inside complete
    // itself.
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        (void)control.makeRequest();
        control.complete(outcomes[i]);
        EXPECT_EQ(model.phase(), Phase::failed(message(Kind::invalidAuthorization))) << i;
        h.settle();
    }
    // Checked after all eight rounds and their settling, so a call queued by any of them would
    // show up here, unlike the cancelled case, which does make one.
    EXPECT_TRUE(service.calls.empty());
}

TEST_F(SignInControl, ACredentialWithoutANameStillSignsIn) {
    const auto request = control.makeRequest();
    AppleIDCredential anonymous = credential();
    // Passing an outcome by hand bypasses the fake sheet, so the state has to be copied from the
    // request.
    anonymous.state = request.state;
    anonymous.fullName.reset();
    control.complete(AppleAuthorization{anonymous});
    h.settle();
    ASSERT_EQ(service.calls.size(), 1u);
    // A missing name stays absent and does not turn into an empty string.
    EXPECT_EQ(service.calls[0].proof->displayName, std::nullopt);
    EXPECT_EQ(service.calls[0].proof->state, request.state);
}

TEST(PersonNameComponents, FormatsGivenThenFamilyName) {
    EXPECT_EQ((PersonNameComponents{"Ada", "Lovelace"}.formatted()), "Ada Lovelace");
    EXPECT_EQ((PersonNameComponents{"Ada", std::nullopt}.formatted()), "Ada");
    // An empty given name counts as missing, so no leading space is left before the family name.
    EXPECT_EQ((PersonNameComponents{"", "Lovelace"}.formatted()), "Lovelace");
    EXPECT_EQ((PersonNameComponents{}.formatted()), "");
}

TEST(UnavailableSignIn, SaysSoAndKeepsTheButtonDisabled) {
    AccountModelHarness h;
    const auto linux = std::make_shared<UnavailableAppleAuthorizationProvider>();
    const AppleSignInControl control{h.model, linux, {&h.executor}};
    EXPECT_EQ(control.unavailableReason(), "Sign in with Apple is not available on Linux.");
    // The model is idle here, so it is the provider's reason alone that disables the button.
    EXPECT_FALSE(control.isEnabled());
    h.start(control.press());
    EXPECT_EQ(h.model->phase(), Phase::idle());
    EXPECT_TRUE(h.service->calls.empty());

    // Asked anyway, the sheet ends at once as not handled.
    auto handle = spawn(h.executor, linux->authorize(AppleAuthorizationRequest{}));
    h.settle();
    const auto outcome = handle.take();
    const auto* failure = std::get_if<AppleAuthorizationFailure>(&outcome);
    // An assertion, as the lines below dereference the pointer, which is null if the outcome is an
    // authorization.
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->authorizationErrorCode, AppleAuthorizationFailure::notHandled);
    EXPECT_FALSE(failure->isCancellation());
}

} // namespace
} // namespace orlune::accounttest
