/*
 * Lets account tests talk to a fake service over TLS through the real HTTP transport, and look at
 * the requests sent and at the session and settings left behind. The client sends through
 * RecordingTransport, which notes a request before passing it on, and its session is kept as JSON
 * in an in-memory store under a name that contains the service's port. run() and failure() wait
 * for a task on the fixture's loop, the first passing errors on and the second turning account
 * errors into values. Fixture members are built from those above them, so their order matters.
 */
#pragma once

#include "Core/Account/AppleAccountError.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Credentials/InMemorySecureCredentialStore.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "OrluneData/Account/AppleAccountClient.hpp"
#include "tests/OrluneData/Account/FakeAccountService.hpp"
#include "tests/Support/Net/TransportCalls.hpp"
#include "tests/Support/Settings/RecordingSettingsStore.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orlune::accounttest {

// Forwards to a real transport and keeps every request it was given.
class RecordingTransport final : public HTTPTransport {
public:
    explicit RecordingTransport(std::shared_ptr<HTTPTransport> inner)
        : inner_(std::move(inner)) {}

    // Not a coroutine, so the request is noted at the call itself, even if the returned task fails
    // later.
    Task<Result> data(URLRequest request) override {
        {
            // The lock covers the list alone and is released before the inner transport is called.
            const std::lock_guard guard(lock_);
            requests_.push_back(request);
        }
        return inner_->data(std::move(request));
    }

    std::vector<URLRequest> requests() const {
        const std::lock_guard guard(lock_);
        return requests_;
    }

private:
    std::shared_ptr<HTTPTransport> inner_;
    mutable std::mutex lock_;
    std::vector<URLRequest> requests_;
};

// A secret store whose look-ups and writes a test can make fail, as a locked or absent Secret
// Service does, over an in-memory store.
class SwitchableCredentialStore final : public SecureCredentialStore {
public:
    // Switching it off leaves the inner store untouched, so its contents return when it is
    // switched on again.
    bool available = true;

    // Empty both for a missing value and for an unavailable store; lookup() tells the two apart.
    std::optional<std::string> read(const std::string& account) const override {
        return available ? inner.read(account) : std::nullopt;
    }
    void write(const std::optional<std::string>& value, const std::string& account) override {
        (void)writeVerified(value, account);
    }
    bool writeVerified(const std::optional<std::string>& value,
                       const std::string& account) override {
        // When unavailable, the inner store is not called: nothing changes and the caller gets
        // false.
        return available && inner.writeVerified(value, account);
    }
    Lookup lookup(const std::string& account) const override {
        if (!available) {
            return Lookup{Lookup::Status::unavailable, std::nullopt};
        }
        return inner.lookup(account);
    }

    InMemorySecureCredentialStore inner;
};

// The fixed "state-1" is what a test passes to authorizationRevoked() to hit a sign-in made with
// this proof.
inline AppleAuthorizationProof proofFor(std::string userID = FakeAccountService::kAppleUserID) {
    return AppleAuthorizationProof{"identity-token", "authorization-code", std::move(userID),
                                   "state-1", "Ada Lovelace"};
}

inline constexpr const char* kNonce =
    "0A1B2C3D-0000-4000-8000-00000000000100000000-1111-4222-8333-444444444444";

// The account session the fake service hands out by default.
inline AccountSession defaultSession(double expiresAt = FixedClock::kStart + 86'400) {
    return AccountSession{AppleAccount{FakeAccountService::kAccountID,
                                       FakeAccountService::kAppleUserID, "Ada Lovelace"},
                          FakeAccountService::kToken, expiresAt};
}

// A client of the fake TLS service over the real transport, its stores and clock.
class AccountClientOverTLS : public ::testing::Test {
protected:
    // Made first, so that it outlives the transport's network thread that posts to it.
    RunLoopExecutor loop;
    FakeAccountService service;
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
    std::shared_ptr<InMemorySecureCredentialStore> credentials =
        std::make_shared<InMemorySecureCredentialStore>();
    std::shared_ptr<testsupport::RecordingSettingsStore> settings =
        std::make_shared<testsupport::RecordingSettingsStore>();
    std::shared_ptr<RecordingTransport> transport =
        std::make_shared<RecordingTransport>(std::make_shared<PrivateHTTPTransport>(
            service.trustingConfiguration(AppleAccountClient::transportConfiguration())));
    // Comes last because clientFor() reads the credentials, settings, transport, clock and loop,
    // which must exist by then.
    std::shared_ptr<AppleAccountClient> client = clientFor(service.endpoint());

    // Clients made here share settings, transport and clock, and without a store of their own also
    // the credentials, so a second client finds what the first one saved.
    std::shared_ptr<AppleAccountClient>
    clientFor(std::optional<URL> endpoint, std::shared_ptr<SecureCredentialStore> store = {}) {
        return std::make_shared<AppleAccountClient>(
            std::move(endpoint), store ? store : credentials, settings, transport, loop,
            AppleAccountClient::Options{clock});
    }

    // Must match the name the client forms itself, or the helpers below would look at an empty
    // entry.
    std::string accountName() const {
        return "apple.account.https://127.0.0.1:" + std::to_string(service.port());
    }
    bool retired() const { return settings->bool_(accountName() + ".retired", false); }
    std::optional<AccountSession> storedSession() const {
        const auto text = credentials->read(accountName());
        if (!text) {
            return std::nullopt;
        }
        return decodeJsonText<AccountSession>(*text);
    }
    void seed(const AccountSession& session) {
        ASSERT_TRUE(credentials->writeVerified(encodeJsonText(session), accountName()));
    }

    template <class T>
    T run(Task<T> task) {
        return testsupport::awaitOn(loop, std::move(task));
    }
    // The AppleAccountError `task` fails with; none when it succeeds.
    template <class T>
    std::optional<AppleAccountError::Kind> failure(Task<T> task) {
        // Only AppleAccountError becomes a value; another exception leaves the function and fails
        // the test.
        try {
            (void)testsupport::awaitOn(loop, std::move(task));
        } catch (const AppleAccountError& error) {
            return error.kind();
        }
        return std::nullopt;
    }
    void signIn() { ASSERT_NO_THROW(run(client->signIn(proofFor(), kNonce))); }
};

} // namespace orlune::accounttest
