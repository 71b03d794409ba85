#pragma once

#include "Core/Account/AppleAccountError.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Services/AppleAccountServicing.hpp"
#include "OrluneFeatures/Account/AppleAccountViewModel.hpp"
#include "OrluneFeatures/Account/AppleAuthorizationProviding.hpp"

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune::accounttest {

inline const AppleAccount kAda{*Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                               "001234.abcdef.0042", "Ada Lovelace"};

// An account service whose every call waits until the test answers it.
class ScriptedAccountService final : public AppleAccountServicing {
public:
    struct Call {
        std::string name; // "refresh", "signIn", "authorizationRevoked", "signOut", "deleteAccount"
        std::optional<AppleAuthorizationProof> proof;
        std::string text; // the nonce of signIn, the state of authorizationRevoked
    };

    Task<std::optional<AppleAccountSnapshot>> refresh() override {
        calls.push_back({"refresh", {}, {}});
        Open& open = opened();
        open.refresh.emplace();
        return awaitSource(open.refresh->completion());
    }
    Task<AppleAccountSnapshot> signIn(AppleAuthorizationProof proof, std::string nonce) override {
        calls.push_back({"signIn", proof, nonce});
        Open& open = opened();
        open.signIn.emplace();
        return awaitSource(open.signIn->completion());
    }
    Task<void> authorizationRevoked(std::string state) override {
        calls.push_back({"authorizationRevoked", {}, state});
        return plainCall();
    }
    Task<void> signOut() override {
        calls.push_back({"signOut", {}, {}});
        return plainCall();
    }
    Task<void> deleteAccount() override {
        calls.push_back({"deleteAccount", {}, {}});
        return plainCall();
    }

    // Answers the oldest open refresh.
    void answerRefresh(std::optional<AppleAccount> account) {
        std::optional<AppleAccountSnapshot> snapshot;
        if (account) {
            snapshot = AppleAccountSnapshot{*account};
        }
        take([](const Open& o) { return o.refresh.has_value(); }).refresh->resolve(snapshot);
    }
    // Answers the oldest open sign-in.
    void answerSignIn(const AppleAccount& account) {
        take([](const Open& o) {
            return o.signIn.has_value();
        }).signIn->resolve(AppleAccountSnapshot{account});
    }
    // Ends the oldest open call without a result (authorizationRevoked, signOut,
    // deleteAccount).
    void succeed() {
        take([](const Open& o) { return o.plain.has_value(); }).plain->resolve();
    }
    // Ends the oldest open call of any kind with `error`.
    void fail(std::exception_ptr error) {
        const Open open = take([](const Open&) { return true; });
        if (open.refresh) {
            open.refresh->fail(error);
        } else if (open.signIn) {
            open.signIn->fail(error);
        } else {
            open.plain->fail(error);
        }
    }
    void fail(AppleAccountError error) { fail(std::make_exception_ptr(error)); }

    std::vector<std::string> callNames() const {
        std::vector<std::string> names;
        for (const auto& call : calls) {
            names.push_back(call.name);
        }
        return names;
    }
    std::size_t open() const { return pending.size(); }

    std::vector<Call> calls;

private:
    // One open call: exactly one of the sources is set.
    struct Open {
        std::optional<CompletionSource<std::optional<AppleAccountSnapshot>>> refresh;
        std::optional<CompletionSource<AppleAccountSnapshot>> signIn;
        std::optional<CompletionSource<>> plain;
    };

    Open& opened() {
        pending.emplace_back();
        return pending.back();
    }
    Task<void> plainCall() {
        Open& open = opened();
        open.plain.emplace();
        return awaitSource(open.plain->completion());
    }
    template <class Matches>
    Open take(Matches matches) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (matches(*it)) {
                Open open = std::move(*it);
                pending.erase(it);
                return open;
            }
        }
        throw std::logic_error("no such call is open");
    }
    template <class T>
    static Task<T> awaitSource(Completion<T> completion) {
        co_return co_await std::move(completion);
    }

    std::deque<Open> pending;
};

// A sign-in sheet that ends the way the test says, and keeps the requests it was shown.
class ScriptedAuthorizationProvider final : public AppleAuthorizationProviding {
public:
    std::optional<std::string> reason;
    AppleAuthorizationOutcome outcome =
        AppleAuthorizationFailure{AppleAuthorizationFailure::canceled, ""};
    // Answers with the state of the request it was shown, as the real sheet does.
    bool echoesState = false;
    std::vector<AppleAuthorizationRequest> requests;

    std::optional<std::string> unavailableReason() const override { return reason; }
    Task<AppleAuthorizationOutcome> authorize(AppleAuthorizationRequest request) override {
        requests.push_back(request);
        AppleAuthorizationOutcome answered = outcome;
        auto* success = std::get_if<AppleAuthorization>(&answered);
        if (echoesState && success && success->appleIDCredential) {
            success->appleIDCredential->state = request.state;
        }
        return answer(std::move(answered));
    }

private:
    static Task<AppleAuthorizationOutcome> answer(AppleAuthorizationOutcome outcome) {
        co_return outcome;
    }
};

// A view model over a scripted service, driven on a manual executor.
struct AccountModelHarness {
    ManualExecutor executor;
    std::shared_ptr<ScriptedAccountService> service = std::make_shared<ScriptedAccountService>();
    std::shared_ptr<AppleAccountViewModel> model = std::make_shared<AppleAccountViewModel>(service);

    // Starts `task` on the executor and runs until idle.
    Handle<void> start(Task<void> task) {
        auto handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        return handle;
    }
    void settle() { executor.runUntilIdle(); }
    // Signs in as `account` through the model.
    void signIn(const AppleAccount& account = kAda) {
        const auto challenge = model->prepareSignIn();
        start(model->completeSignIn(AppleAuthorizationProof{"token", "code", account.appleUserID,
                                                            challenge.state, account.displayName}));
        service->answerSignIn(account);
        settle();
    }
    ~AccountModelHarness() {
        while (service->open() > 0) {
            service->fail(AppleAccountError::serviceUnavailable());
        }
        executor.runUntilIdle();
    }
};

inline std::string message(AppleAccountError::Kind kind) {
    return AppleAccountError(kind).errorDescription();
}

} // namespace orlune::accounttest
