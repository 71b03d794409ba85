#include "OrluneFeatures/Account/AppleSignInControl.hpp"

#include "Core/Async/Handle.hpp"
#include "Core/Text/Utf16.hpp"

#include <string>
#include <utility>

namespace orlune {
namespace {

// The bytes as text when they are UTF-8.
std::optional<std::string> utf8Text(const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (!bytes) {
        return std::nullopt;
    }
    std::string text(bytes->begin(), bytes->end());
    if (!text::isValidUtf8(text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace

AppleSignInControl::AppleSignInControl(std::shared_ptr<AppleAccountViewModel> model,
                                       std::shared_ptr<AppleAuthorizationProviding> provider,
                                       Options options)
    : model_(std::move(model))
    , provider_(std::move(provider))
    , mainExecutor_(options.mainExecutor) {}

AppleSignInControl::ButtonStyle AppleSignInControl::buttonStyle(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? ButtonStyle::white : ButtonStyle::black;
}

bool AppleSignInControl::isEnabled() const {
    return !model_->isBusy() && !provider_->unavailableReason();
}

std::optional<std::string> AppleSignInControl::unavailableReason() const {
    return provider_->unavailableReason();
}

Executor& AppleSignInControl::mainExecutor() const {
    return mainExecutor_ ? *mainExecutor_ : Executor::main();
}

AppleAuthorizationRequest AppleSignInControl::makeRequest() const {
    const AppleSignInChallenge challenge = model_->prepareSignIn();
    return AppleAuthorizationRequest{
        challenge.state, challenge.requestNonce(), {AppleAuthorizationScope::fullName}};
}

void AppleSignInControl::complete(AppleAuthorizationOutcome outcome) const {
    if (const auto* failure = std::get_if<AppleAuthorizationFailure>(&outcome)) {
        if (failure->isCancellation()) {
            (void)spawn(mainExecutor(), model_->cancelSignIn());
        } else {
            model_->rejectSignIn();
        }
        return;
    }
    const auto& credential = std::get<AppleAuthorization>(outcome).appleIDCredential;
    const auto token = credential ? utf8Text(credential->identityToken) : std::nullopt;
    const auto code = credential ? utf8Text(credential->authorizationCode) : std::nullopt;
    if (!token || !code) {
        model_->rejectSignIn();
        return;
    }
    std::optional<std::string> displayName;
    if (credential->fullName) {
        displayName = credential->fullName->formatted();
    }
    AppleAuthorizationProof proof{*token, *code, credential->user, credential->state,
                                  std::move(displayName)};
    (void)spawn(mainExecutor(), model_->completeSignIn(std::move(proof)));
}

Task<void> AppleSignInControl::press() const {
    return pressOnMain(*this);
}

Task<void> AppleSignInControl::pressOnMain(AppleSignInControl control) {
    if (!control.isEnabled()) {
        co_return;
    }
    AppleAuthorizationRequest request = control.makeRequest();
    Task<AppleAuthorizationOutcome> sheet = control.provider_->authorize(std::move(request));
    AppleAuthorizationOutcome outcome = co_await std::move(sheet);
    control.complete(std::move(outcome));
}

} // namespace orlune
