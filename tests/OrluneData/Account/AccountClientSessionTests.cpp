/*
 * Drives AppleAccountClient through the life of a session and checks where that session is kept.
 * The credential store holds the record under a name made from the endpoint's origin, and the
 * settings hold a boolean under that name plus ".retired". The client talks to a fake TLS service
 * that records requests, so a test can check both the outcome and whether anything was sent. Once
 * a client has had an answer from the store it stays with it, so a test seeds a record before the
 * client's first call, or builds another client to stand for the next start. The last two tests
 * need a real Secret Service and skip or fail without one.
 */
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "tests/OrluneData/Account/AccountClientFixture.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace orlune::accounttest {
namespace {

using Kind = AppleAccountError::Kind;

// The name is a storage key, so spellings of one origin must give one name. The host's case, the
// path and the default port drop out, while any other port stays: ":443" is removed and ":8443" is
// kept.
TEST(AppleAccountClientSessionName, IsTheServiceOriginWithoutItsPath) {
    struct Row {
        const char* endpoint;
        const char* name;
    };
    for (const Row& row : {
             Row{"https://accounts.example.org/account/v1",
                 "apple.account.https://accounts.example.org"},
             Row{"https://Accounts.Example.ORG/account/v1",
                 "apple.account.https://accounts.example.org"},
             Row{"https://accounts.example.org:443/account/v1",
                 "apple.account.https://accounts.example.org"},
             Row{"https://accounts.example.org:8443/account/v1",
                 "apple.account.https://accounts.example.org:8443"},
             Row{"https://accounts.example.org/elsewhere/v2/",
                 "apple.account.https://accounts.example.org"},
             Row{"https://127.0.0.1:50001/account/v1", "apple.account.https://127.0.0.1:50001"},
             Row{"https://[::1]:8443/account/v1", "apple.account.https://[::1]:8443"},
         }) {
        EXPECT_EQ(AppleAccountClient::credentialAccount(URL::parse(row.endpoint)), row.name)
            << row.endpoint;
    }
    // Each of these breaks one rule for an endpoint: another scheme than https, a query, a
    // fragment or user information. A bare "?" with nothing after it already counts as a query.
    for (const char* refused :
         {"http://accounts.example.org/account/v1", "https://accounts.example.org/account/v1?x=1",
          "https://accounts.example.org/account/v1?", "https://accounts.example.org/account/v1#f",
          "https://me@accounts.example.org/account/v1", "ftp://accounts.example.org/"}) {
        try {
            (void)AppleAccountClient::credentialAccount(URL::parse(refused));
            // Reached when no exception was thrown, which means that a name was made for an
            // endpoint that must not have one.
            ADD_FAILURE() << refused;
        } catch (const AppleAccountError& error) {
            EXPECT_EQ(error.kind(), Kind::serviceUnavailable) << refused;
        }
    }
}

TEST_F(AccountClientOverTLS, KeepsTheSessionUnderItsOriginWithTheRetiredFlag) {
    signIn();
    EXPECT_EQ(storedSession(), defaultSession());
    EXPECT_EQ(settings->writesTo(accountName() + ".retired"), 2); // cleared, then stored
    // A sign-in whose session cannot be stored leaves this flag true instead, as
    // ASessionThatCannotBeStoredIsNotKept checks.
    EXPECT_FALSE(retired());

    // Another client on the same host and port, whatever its path, takes the session up.
    const auto sibling = clientFor(URL::parse(service.url("/account/v1/")), credentials);
    // The trailing slash must not be doubled when the request path is appended:
    // "/account/v1//account" would match no scripted route and be answered with 404.
    EXPECT_EQ(run(sibling->refresh())->account, defaultSession().account);

    run(client->signOut());
    EXPECT_EQ(credentials->read(accountName()), std::nullopt);
    EXPECT_TRUE(retired());
}

// The flag outranks the record. With both present the client acts as if signed out: a refresh
// gives no session, while a deletion, which cannot do without one, fails with signInRequired.
TEST_F(AccountClientOverTLS, ARetiredRecordIsNeverUsed) {
    seed(defaultSession());
    settings->setBool(true, accountName() + ".retired");
    EXPECT_EQ(run(client->refresh()), std::nullopt);
    EXPECT_EQ(failure(client->deleteAccount()), Kind::signInRequired);
    EXPECT_TRUE(service.requests().empty());
    // Left where it is: retiring is what keeps it out of use.
    EXPECT_TRUE(storedSession().has_value());
}

TEST_F(AccountClientOverTLS, ReadsTheStoreOncePerProcess) {
    EXPECT_EQ(run(client->refresh()), std::nullopt);
    // The refresh above found the store empty, and that answer is remembered too, so this client
    // does not notice a record that arrives later.
    seed(defaultSession());
    EXPECT_EQ(run(client->refresh()), std::nullopt);
    EXPECT_TRUE(service.requests().empty());
    // A new client (the next start) finds it.
    EXPECT_EQ(run(clientFor(service.endpoint())->refresh())->account, defaultSession().account);
}

TEST_F(AccountClientOverTLS, ASessionEndsAtItsExpiry) {
    // Not later than now: expired, cleared, and nothing is sent.
    seed(defaultSession(FixedClock::kStart));
    // The call that discovers the expiry reports it. The refresh further down finds no session at
    // all, so it returns nothing instead of failing again.
    EXPECT_EQ(failure(client->refresh()), Kind::signInRequired);
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_TRUE(retired());
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(run(client->refresh()), std::nullopt);

    // The expiry above set the flag, which would hide the record seeded next. A new client is
    // needed as well, because the first one has already read the store.
    settings->setBool(false, accountName() + ".retired");
    // One second later than the clock is still valid. The session ends when the clock reaches
    // 1,700,000,001 itself, not a second after it.
    seed(defaultSession(FixedClock::kStart + 1));
    const auto fresh = clientFor(service.endpoint());
    EXPECT_EQ(run(fresh->refresh())->account, defaultSession().account);
    // The refresh keeps token and expiry; once the clock passes it, the session is over.
    clock->seconds = FixedClock::kStart + 1;
    EXPECT_EQ(failure(fresh->refresh()), Kind::signInRequired);
    // The one request is the successful refresh. The expired one was stopped before sending.
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(AccountClientOverTLS, SignOutOfAnExpiredSessionLeavesTheUserSignedOut) {
    seed(defaultSession(FixedClock::kStart - 10));
    // The caller gets an error although the user ends up signed out: the record is removed and the
    // flag set, but there was no valid session to send to the service.
    EXPECT_EQ(failure(client->signOut()), Kind::signInRequired);
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_TRUE(retired());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(AccountClientOverTLS, DeletingWithoutASessionSendsNothing) {
    EXPECT_EQ(failure(client->deleteAccount()), Kind::signInRequired);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(AccountClientOverTLS, AnUnreadableRecordGivesNoSessionAndStays) {
    ASSERT_TRUE(credentials->writeVerified("{not json", accountName()));
    EXPECT_EQ(run(client->refresh()), std::nullopt);
    // The damaged text is neither removed nor overwritten by the refresh that failed to read it.
    EXPECT_EQ(credentials->read(accountName()), "{not json");
    // All three keys are required.
    const auto fresh = clientFor(service.endpoint());
    ASSERT_TRUE(credentials->writeVerified(
        R"({"account":{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","appleUserID":"u"},"token":"t"})",
        accountName()));
    EXPECT_EQ(run(fresh->refresh()), std::nullopt);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(AccountClientOverTLS, ALockedStoreIsAskedAgainNotTakenForSignedOut) {
    const auto store = std::make_shared<SwitchableCredentialStore>();
    // Written through the inner store, so the record is there all along and the switch decides
    // whether the client can reach it.
    ASSERT_TRUE(store->inner.writeVerified(encodeJsonText(defaultSession()), accountName()));
    store->available = false;
    client = clientFor(service.endpoint(), store);

    // Unlike an empty store, a locked one gives no answer worth remembering. Each call reports the
    // failure, and the same client asks again later.
    EXPECT_EQ(failure(client->refresh()), Kind::secureStorageUnavailable);
    EXPECT_EQ(failure(client->deleteAccount()), Kind::secureStorageUnavailable);
    EXPECT_TRUE(service.requests().empty());

    store->available = true; // unlocked
    EXPECT_EQ(run(client->refresh())->account, defaultSession().account);
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(AccountClientOverTLS, SigningOutWhileTheStoreIsLockedRetiresTheRecord) {
    const auto store = std::make_shared<SwitchableCredentialStore>();
    ASSERT_TRUE(store->inner.writeVerified(encodeJsonText(defaultSession()), accountName()));
    store->available = false;
    client = clientFor(service.endpoint(), store);

    // It cannot be removed now, but it is never taken up again either.
    EXPECT_EQ(failure(client->signOut()), Kind::secureStorageUnavailable);
    // The flag lives in the settings, which can still be written while the credential store is
    // locked. That is what makes this sign-out last.
    EXPECT_TRUE(retired());
    store->available = true;
    // The store is readable again and a new client has remembered nothing, so the flag alone keeps
    // the old record from being taken up.
    EXPECT_EQ(run(clientFor(service.endpoint(), store)->refresh()), std::nullopt);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(AccountClientOverTLS, ASessionThatCannotBeStoredIsNotKept) {
    const auto store = std::make_shared<SwitchableCredentialStore>();
    client = clientFor(service.endpoint(), store);
    // Signs in while the store works, so that there is an earlier session for the failing sign-in
    // to replace.
    signIn();
    store->available = false;
    EXPECT_EQ(failure(client->signIn(proofFor(), kNonce)), Kind::secureStorageUnavailable);
    store->available = true;
    // Neither the refused new session nor the one it replaced is in use.
    EXPECT_EQ(run(client->refresh()), std::nullopt);
    EXPECT_TRUE(retired());
}

TEST_F(AccountClientOverTLS, KeepsTheSessionInTheSecretService) {
    if (!testsupport::useTestKeyring()) {
        // Where the keyring is required, a missing one is a failure, so that the test cannot drop
        // out unnoticed. Elsewhere it is skipped.
        if (testsupport::keyringRequired()) {
            FAIL() << "ORLUNE_TEST_DBUS_ADDRESS is not set: the keyring service is not up";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    // A random service name keeps this run's record apart from those of other runs in the same
    // keyring.
    const std::string serviceName =
        "dev.eriverizav.ori.credentials.account-test." + Uuid::random().uuidString();
    const auto keyring = std::make_shared<SecretServiceCredentialStore>(serviceName);
    client = clientFor(service.endpoint(), keyring);
    signIn();
    const auto text = keyring->read(accountName());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(decodeJsonText<AccountSession>(*text), defaultSession());

    // The next start reads it back from the Secret Service.
    const auto restarted =
        clientFor(service.endpoint(), std::make_shared<SecretServiceCredentialStore>(serviceName));
    EXPECT_EQ(run(restarted->refresh())->account, defaultSession().account);
    run(restarted->signOut());
    // The status "absent" says more than an empty read would: the store answered, and the record
    // is gone.
    EXPECT_EQ(keyring->lookup(accountName()).status, SecureCredentialStore::Lookup::Status::absent);
}

// With no Secret Service on the bus, a refresh says the store is unavailable instead of
// answering "signed out", and once a Secret Service answers, the next refresh finds the
// session. Runs in a child process, so that libsecret first meets a bus that leads nowhere.
TEST(AccountClientWithoutSecretService, FailsAndAsksAgainAtTheNextRefresh) {
    const auto keyringAddress = testsupport::useTestKeyring();
    if (!keyringAddress) {
        if (testsupport::keyringRequired()) {
            FAIL() << "ORLUNE_TEST_DBUS_ADDRESS is not set: the keyring service is not up";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    // In this style the child starts the test program afresh and runs this test up to the
    // statement, so it inherits no bus connection from earlier tests. The lines above run in the
    // child too, which is how keyringAddress gets its value there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlune-test-bus", 1);
            // Everything is torn down before the exit, network and server threads included.
            const bool ok = [&keyringAddress] {
                // std::exit does not destroy local objects, so they live inside the lambda and go
                // when it returns, in reverse order: the client before the transport, and the
                // transport before the service and the loop.
                RunLoopExecutor loop;
                FakeAccountService service;
                const auto transport = std::make_shared<PrivateHTTPTransport>(
                    service.trustingConfiguration(AppleAccountClient::transportConfiguration()));
                const std::string serviceName =
                    "dev.eriverizav.ori.credentials.account-test." + Uuid::random().uuidString();
                const auto keyring = std::make_shared<SecretServiceCredentialStore>(serviceName);
                const auto client = std::make_shared<AppleAccountClient>(
                    service.endpoint(), keyring,
                    std::make_shared<testsupport::RecordingSettingsStore>(), transport, loop,
                    AppleAccountClient::Options{std::make_shared<FixedClock>()});
                // Starts as false so that a refresh that returns without throwing counts as a
                // failure.
                bool passed = false;
                try {
                    (void)testsupport::awaitOn(loop, client->refresh());
                } catch (const AppleAccountError& error) {
                    passed = error.kind() == Kind::secureStorageUnavailable;
                }
                passed = passed && service.requests().empty();

                // The bus address changes while the keyring and client objects stay the same, so
                // the next refresh passes only if neither holds on to the earlier failure.
                setenv("DBUS_SESSION_BUS_ADDRESS", keyringAddress->c_str(), 1);
                // Spelled out by hand, since this test has no fixture to ask for the name. It must
                // match what the client derives from the endpoint.
                const std::string name =
                    "apple.account.https://127.0.0.1:" + std::to_string(service.port());
                passed = passed && keyring->writeVerified(encodeJsonText(defaultSession()), name);
                const auto found = testsupport::awaitOn(loop, client->refresh());
                passed = passed && found && found->account == defaultSession().account;
                // Clears the entry, so that the test leaves no session behind in the keyring.
                passed = passed && keyring->writeVerified(std::nullopt, name);
                return passed;
            }();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace orlune::accounttest
