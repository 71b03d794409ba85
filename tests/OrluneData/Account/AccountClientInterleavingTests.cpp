/*
 * Checks what becomes of a running account request when a sign-out, a revoked authorization, a
 * cancellation or a network failure comes before its answer. The transport queues requests and
 * replies only when a test says so, oldest first, while start() runs the client as far as it can
 * go. A test can thus open two operations and then choose when their answers arrive. After an
 * answer the executor has to run again before the handles are read.
 */
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Net/URLError.hpp"
#include "tests/OrluneData/Account/AccountClientFixture.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

namespace orlune::accounttest {
namespace {

using Kind = AppleAccountError::Kind;

// A transport whose answers the test gives, one request at a time, in virtual time.
class ScriptedTransport final : public HTTPTransport {
public:
    struct Pending {
        URLRequest request;
        CompletionSource<Result> reply;
    };

    Task<Result> data(URLRequest request) override {
        CompletionSource<Result> reply;
        // The queue and the waiting task hold copies of one source, so resolving the queued copy
        // wakes the task.
        pending.push_back(Pending{request, reply});
        return wait(reply);
    }

    // Answers the oldest open request; `url` defaults to the request's own.
    void answer(int status, const std::string& body, std::optional<URL> url = std::nullopt) {
        // Needs an open request, as front() on an empty deque is undefined. The entry leaves the
        // queue before its reply is resolved, so the next call finds the following request in
        // front.
        Pending next = std::move(pending.front());
        pending.pop_front();
        HTTPURLResponse response{url.value_or(next.request.url), status, {}};
        next.reply.resolve(Result{std::vector<std::uint8_t>(body.begin(), body.end()), response});
    }
    void fail(URLError::Code code) {
        Pending next = std::move(pending.front());
        pending.pop_front();
        next.reply.fail(std::make_exception_ptr(URLError(code)));
    }

    std::deque<Pending> pending;

private:
    // Takes the source by value, because a coroutine keeps its parameters in its frame and the
    // reply must last until it is awaited.
    static Task<Result> wait(CompletionSource<Result> reply) {
        co_return co_await reply.completion();
    }
};

const std::string kEndpoint = "https://accounts.example.org/account/v1";
// Scheme and host of the endpoint without its path; it has to equal the name under which the
// client stores the session.
const std::string kAccountName = "apple.account.https://accounts.example.org";

class AccountClientInterleaving : public ::testing::Test {
protected:
    ManualExecutor executor;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<InMemorySecureCredentialStore> credentials =
        std::make_shared<InMemorySecureCredentialStore>();
    std::shared_ptr<testsupport::RecordingSettingsStore> settings =
        std::make_shared<testsupport::RecordingSettingsStore>();
    std::shared_ptr<AppleAccountClient> client = std::make_shared<AppleAccountClient>(
        URL::parse(kEndpoint), credentials, settings, transport, executor,
        AppleAccountClient::Options{std::make_shared<FixedClock>()});

    // Ends replies a test left open, then lets the tasks waiting for them finish while the client
    // and the executor still exist.
    void TearDown() override {
        while (!transport->pending.empty()) {
            transport->fail(URLError::Code::cancelled);
        }
        executor.runUntilIdle();
    }

    void seed() {
        ASSERT_TRUE(credentials->writeVerified(encodeJsonText(defaultSession()), kAccountName));
    }
    // On return the task has gone as far as it can without a reply, so its request, if it sent
    // one, is already in `pending`.
    template <class T>
    Handle<T> start(Task<T> task) {
        auto handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        return handle;
    }
    // False when the task succeeded; an error other than a cancellation passes through to the
    // test.
    template <class T>
    static bool cancelled(const Handle<T>& handle) {
        try {
            (void)handle.take();
        } catch (const Cancelled&) {
            return true;
        }
        return false;
    }
    template <class T>
    static std::optional<Kind> failure(const Handle<T>& handle) {
        try {
            (void)handle.take();
        } catch (const AppleAccountError& error) {
            return error.kind();
        }
        return std::nullopt;
    }
};

TEST_F(AccountClientInterleaving, ASignOutDuringARefreshDropsItsAnswer) {
    seed();
    const auto refresh = start(client->refresh());
    ASSERT_EQ(transport->pending.size(), 1u);

    // The sign-out runs while the refresh waits for the network.
    const auto signOut = start(client->signOut());
    ASSERT_EQ(transport->pending.size(), 2u);
    EXPECT_EQ(transport->pending[1].request.url.string(), kEndpoint + "/auth/logout");
    // The session is gone before the service has answered the logout.
    EXPECT_EQ(credentials->read(kAccountName), std::nullopt);

    // Goes to the refresh, which was queued first; the 204 after it goes to the logout. Though the
    // refresh succeeded at the service, its answer must not bring the session back.
    transport->answer(200, FakeAccountService::answerJSON(FakeAccountService::kAccountID,
                                                          FakeAccountService::kAppleUserID,
                                                          std::nullopt, std::nullopt));
    transport->answer(204, "");
    executor.runUntilIdle();
    ASSERT_TRUE(refresh.done());
    EXPECT_TRUE(cancelled(refresh));
    EXPECT_NO_THROW(signOut.take());
}

TEST_F(AccountClientInterleaving, ASignOutDuringASignInStoresNothing) {
    const auto signIn = start(client->signIn(proofFor(), kNonce));
    ASSERT_EQ(transport->pending.size(), 1u);
    const auto signOut = start(client->signOut());
    // The sign-in is the only open request, since the sign-out sent none.
    transport->answer(200, FakeAccountService::signInJSON());
    executor.runUntilIdle();
    EXPECT_TRUE(cancelled(signIn));
    EXPECT_NO_THROW(signOut.take());
    EXPECT_EQ(credentials->read(kAccountName), std::nullopt);
    // The sign-out leaves its mark in the settings even though no session was there to remove.
    EXPECT_TRUE(settings->bool_(kAccountName + ".retired", false));
    // Nothing was loaded, so no logout went out.
    EXPECT_TRUE(transport->pending.empty());
}

TEST_F(AccountClientInterleaving, ARevokedAuthorizationEndsOnlyItsOwnSignIn) {
    auto signIn = start(client->signIn(proofFor(), kNonce));
    // Another authorization's state leaves the sign-in alone.
    EXPECT_NO_THROW(start(client->authorizationRevoked("state-2")).take());
    transport->answer(200, FakeAccountService::signInJSON());
    executor.runUntilIdle();
    EXPECT_EQ(signIn.take().account.appleUserID, FakeAccountService::kAppleUserID);
    EXPECT_TRUE(credentials->read(kAccountName).has_value());

    signIn = start(client->signIn(proofFor(), kNonce));
    // The state carried by proofFor(), so this time the revocation hits the running sign-in and
    // its good answer is dropped.
    EXPECT_NO_THROW(start(client->authorizationRevoked("state-1")).take());
    transport->answer(200, FakeAccountService::signInJSON());
    executor.runUntilIdle();
    EXPECT_TRUE(cancelled(signIn));
    // The first round had stored a session, so an empty store shows that this one is gone as well.
    EXPECT_EQ(credentials->read(kAccountName), std::nullopt);
}

TEST_F(AccountClientInterleaving, ADeletionOvertakenByASignOutIsDropped) {
    seed();
    const auto deletion = start(client->deleteAccount());
    const auto signOut = start(client->signOut());
    // The first 204 answers the deletion, the second the logout. The deletion still ends as
    // cancelled, although the service carried it out.
    transport->answer(204, "");
    transport->answer(204, "");
    executor.runUntilIdle();
    EXPECT_TRUE(cancelled(deletion));
    EXPECT_NO_THROW(signOut.take());
}

TEST_F(AccountClientInterleaving, AnAnswerFromAnotherURLIsRefused) {
    seed();
    const auto refresh = start(client->refresh());
    // Status and body are those of a good answer; only the URL differs from the one requested, so
    // that alone causes the refusal.
    transport->answer(200,
                      FakeAccountService::answerJSON(FakeAccountService::kAccountID,
                                                     FakeAccountService::kAppleUserID, std::nullopt,
                                                     std::nullopt),
                      URL::parse("https://accounts.example.org/account/v1/moved"));
    executor.runUntilIdle();
    EXPECT_EQ(failure(refresh), Kind::serviceUnavailable);
    EXPECT_TRUE(credentials->read(kAccountName).has_value());
}

TEST_F(AccountClientInterleaving, TransportFailuresPassOnAndKeepTheSession) {
    seed();
    const auto refresh = start(client->refresh());
    transport->fail(URLError::Code::notConnectedToInternet);
    executor.runUntilIdle();
    // The failure() helper catches only AppleAccountError, so the URLError expected here needs its
    // own try block.
    try {
        (void)refresh.take();
        ADD_FAILURE() << "the refresh succeeded";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::notConnectedToInternet);
    }
    EXPECT_TRUE(credentials->read(kAccountName).has_value());
}

TEST_F(AccountClientInterleaving, ACancelledCallerGetsTheCancellationAndKeepsTheSession) {
    seed();
    const auto refresh = start(client->refresh());
    refresh.cancel();
    // The cancelled call's request is still queued, so it can be answered; the answer must not
    // turn the cancellation into a success.
    transport->answer(200, FakeAccountService::answerJSON(FakeAccountService::kAccountID,
                                                          FakeAccountService::kAppleUserID,
                                                          std::nullopt, std::nullopt));
    executor.runUntilIdle();
    EXPECT_TRUE(cancelled(refresh));
    // Unlike a sign-out, a caller that gives up leaves the stored session in place.
    EXPECT_TRUE(credentials->read(kAccountName).has_value());
}

} // namespace
} // namespace orlune::accounttest
