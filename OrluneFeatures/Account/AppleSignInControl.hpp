#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "OrluneFeatures/Account/AppleAccountViewModel.hpp"
#include "OrluneFeatures/Account/AppleAuthorizationProviding.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The logic of the Sign in with Apple button of the account section, bound to the account view
// model: its look, when it may be pressed, the request it fills from the view model's
// challenge, and how it hands the sheet's outcome back. It talks to no service and keeps no
// state between requests; the challenge lives in the view model. The drawing is the interface
// kit's. Main thread only.
class AppleSignInControl {
public:
    enum class ColorScheme { light, dark };
    enum class ButtonStyle { white, black };

    // The platform button's "sign in" label.
    static constexpr std::string_view kTitle = "Sign in with Apple";
    static constexpr std::string_view kAccessibilityIdentifier = "account.signInWithApple";
    // Points; width and the other heights are the layout's.
    static constexpr double kMinimumHeight = 44;

    struct Options {
        // Where the follow-up of a sheet runs; Executor::main() when absent.
        Executor* mainExecutor = nullptr;
    };

    AppleSignInControl(std::shared_ptr<AppleAccountViewModel> model,
                       std::shared_ptr<AppleAuthorizationProviding> provider)
        : AppleSignInControl(std::move(model), std::move(provider), Options{}) {}
    AppleSignInControl(std::shared_ptr<AppleAccountViewModel> model,
                       std::shared_ptr<AppleAuthorizationProviding> provider, Options options);

    // White on the dark scheme, black on the light one.
    static ButtonStyle buttonStyle(ColorScheme scheme);
    // Pressable while the view model is not busy and this system can sign in with Apple.
    bool isEnabled() const;
    // Why the button cannot be used on this system (shown beside it); none where it can.
    std::optional<std::string> unavailableReason() const;

    // The request handler: the view model's challenge (opening the phase authorizing when there
    // was none), its state, the SHA-256 digest of its nonce, and the full name only.
    AppleAuthorizationRequest makeRequest() const;
    // The completion handler. An Apple ID credential with a token and a code that are both
    // UTF-8 becomes a proof that completeSignIn receives; a cancelled sheet goes to
    // cancelSignIn; both start on the main executor and are not awaited. Anything else is
    // rejected at once (rejectSignIn).
    void complete(AppleAuthorizationOutcome outcome) const;
    // A press: the request, the provider's sheet, then complete(). Does nothing while the
    // button is disabled.
    Task<void> press() const;

private:
    Executor& mainExecutor() const;
    // Runs on a copy, which keeps the view model and the provider alive until the sheet ends.
    static Task<void> pressOnMain(AppleSignInControl control);

    std::shared_ptr<AppleAccountViewModel> model_;
    std::shared_ptr<AppleAuthorizationProviding> provider_;
    Executor* mainExecutor_;
};

} // namespace orlune
