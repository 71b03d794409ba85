/*
 * Checks what AppleAccountClient sends and how it judges the answers, against a fake TLS service
 * that records each request under its base path and replies as scripted. A test scripts a route,
 * runs a client call and compares the error kind, the stored record and the ".retired" flag. A
 * scripted answer stays in force until it is replaced, so tests swap answers between calls.
 * Refreshes and deletions that the service refuses by status leave the session in place, while a
 * sign-in with an unacceptable answer or a refresh naming another account ends it.
 */
#include "Core/Log/LogCapture.hpp"
#include "tests/OrluneData/Account/AccountClientFixture.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace orlune::accounttest {
namespace {

using Kind = AppleAccountError::Kind;
using Seen = FakeAccountService::Seen;

// The calls run in a fixed order because the requests are compared by index below. The second
// sign-in is needed because signing out ended the session that the deletion has to present.
TEST_F(AccountClientOverTLS, SpeaksTheWireTable) {
    const auto made = run(client->signIn(proofFor(), kNonce));
    EXPECT_EQ(made.account, (AppleAccount{FakeAccountService::kAccountID,
                                          FakeAccountService::kAppleUserID, "Ada Lovelace"}));
    // The service's answer to a refresh carries neither name, token nor expiry, so for the two
    // sessions to be equal the client must keep those from the one it already holds.
    EXPECT_EQ(run(client->refresh()), made);
    run(client->signOut());
    signIn();
    run(client->deleteAccount());

    const std::string bearer = std::string("Bearer ") + FakeAccountService::kToken;
    // Compared as text, so the order of the keys and the absence of spaces are part of what is
    // checked.
    const std::string login = std::string(R"({"identityToken":"identity-token",)") +
                              R"("authorizationCode":"authorization-code","rawNonce":")" + kNonce +
                              R"("})";
    const auto seen = service.requests();
    // Stops the test here if the count is wrong, since the entries are then read by index.
    ASSERT_EQ(seen.size(), 5u);
    // An empty body must come without a Content-Type. The service records a missing header as no
    // value, which differs from an empty one.
    const auto expect = [](const Seen& s, const char* method, const char* path,
                           std::optional<std::string> authorization, const std::string& body) {
        EXPECT_EQ(s.method, method);
        EXPECT_EQ(s.path, path);
        EXPECT_EQ(s.accept, "application/json");
        EXPECT_EQ(s.authorization, authorization) << path;
        EXPECT_EQ(s.contentType,
                  body.empty() ? std::nullopt : std::optional<std::string>("application/json"))
            << path;
        EXPECT_EQ(s.body, body);
    };
    expect(seen[0], "POST", "auth/session", std::nullopt, login);
    expect(seen[1], "GET", "account", bearer, "");
    expect(seen[2], "POST", "auth/logout", bearer, "");
    expect(seen[3], "POST", "auth/session", std::nullopt, login);
    expect(seen[4], "DELETE", "account", bearer, "");

    // The URL is the endpoint with the path appended; sign-in waits 45 s, the rest 20 s.
    const auto sent = transport->requests();
    ASSERT_EQ(sent.size(), 5u);
    const std::vector<std::pair<std::string, double>> urlsAndTimeouts{
        {"/account/v1/auth/session", 45},
        {"/account/v1/account", 20},
        {"/account/v1/auth/logout", 20},
        {"/account/v1/auth/session", 45},
        {"/account/v1/account", 20}};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].url.string(), service.url(urlsAndTimeouts[i].first));
        EXPECT_EQ(sent[i].timeoutInterval, urlsAndTimeouts[i].second);
    }
    // A request outside the base path would not show up in the list above, just in this count.
    EXPECT_EQ(service.strayRequests(), 0);
}

TEST_F(AccountClientOverTLS, MapsStatusesByOperation) {
    struct Row {
        const char* route;
        int status;
        enum class Op { signIn, refresh, remove } op;
        Kind expected;
        // Gives the expected flag as well: the record is present exactly when ".retired" is false.
        bool sessionKept;
    };
    using Op = Row::Op;
    // The same status can mean different things. A 401 at sign-in refuses the proof, so it is
    // invalidAuthorization, while at refresh or deletion it refuses the session, so it is
    // signInRequired. A 409 is invalidAuthorization in all three, and the remaining statuses here,
    // the redirect included, are serviceUnavailable. The failed sign-ins leave no session, and the
    // refused refreshes and deletions keep theirs.
    const std::vector<Row> rows{
        {"POST auth/session", 401, Op::signIn, Kind::invalidAuthorization, false},
        {"POST auth/session", 409, Op::signIn, Kind::invalidAuthorization, false},
        {"POST auth/session", 500, Op::signIn, Kind::serviceUnavailable, false},
        {"POST auth/session", 302, Op::signIn, Kind::serviceUnavailable, false},
        {"GET account", 401, Op::refresh, Kind::signInRequired, true},
        {"GET account", 409, Op::refresh, Kind::invalidAuthorization, true},
        {"GET account", 503, Op::refresh, Kind::serviceUnavailable, true},
        {"DELETE account", 500, Op::remove, Kind::serviceUnavailable, true},
        {"DELETE account", 401, Op::remove, Kind::signInRequired, true},
        {"DELETE account", 409, Op::remove, Kind::invalidAuthorization, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.route) + " " + std::to_string(row.status));
        // The store is replaced before the client is built, so that a row does not start with the
        // session of the row before.
        credentials = std::make_shared<InMemorySecureCredentialStore>();
        client = clientFor(service.endpoint());
        // Puts the good sign-in answer back. Without this, the 302 scripted by the last sign-in
        // row would still be in force and signIn() would fail in the first refresh row.
        service.script("POST auth/session", {200, FakeAccountService::signInJSON(), {}});
        if (row.op != Op::signIn) {
            signIn();
        }
        // The same unusable body goes with each status, so the differences between rows come from
        // the status and the operation.
        service.script(row.route, {row.status, R"({"accountId":"nope"})", {}});
        switch (row.op) {
        case Op::signIn:
            EXPECT_EQ(failure(client->signIn(proofFor(), kNonce)), row.expected);
            break;
        case Op::refresh:
            EXPECT_EQ(failure(client->refresh()), row.expected);
            break;
        case Op::remove:
            EXPECT_EQ(failure(client->deleteAccount()), row.expected);
            break;
        }
        EXPECT_EQ(storedSession().has_value(), row.sessionKept);
        EXPECT_EQ(retired(), !row.sessionKept);
    }
    // A refresh refused with 401 keeps the session: once the service knows it again, it works.
    service.script("GET account", {200,
                                   FakeAccountService::answerJSON(FakeAccountService::kAccountID,
                                                                  FakeAccountService::kAppleUserID,
                                                                  std::nullopt, std::nullopt),
                                   {}});
    credentials = std::make_shared<InMemorySecureCredentialStore>();
    client = clientFor(service.endpoint());
    signIn();
    service.script("GET account", {401, "", {}});
    EXPECT_EQ(failure(client->refresh()), Kind::signInRequired);
    service.script("GET account", {200,
                                   FakeAccountService::answerJSON(FakeAccountService::kAccountID,
                                                                  FakeAccountService::kAppleUserID,
                                                                  std::nullopt, std::nullopt),
                                   {}});
    // No sign-in comes between the 401 and this call, so it works with the session that the client
    // kept.
    EXPECT_TRUE(run(client->refresh()).has_value());
}

// JSON text padded with white space to exactly `size` bytes.
std::string padded(std::string json, std::size_t size) {
    // White space after a JSON value is allowed, so the padding changes the length and not the
    // meaning. The text must not be longer than the size asked for, as resize would then cut it.
    json.resize(size, ' ');
    return json;
}

TEST_F(AccountClientOverTLS, CapsAnswersAt131072Bytes) {
    const std::string account = FakeAccountService::answerJSON(FakeAccountService::kAccountID,
                                                               FakeAccountService::kAppleUserID,
                                                               std::nullopt, std::nullopt);
    signIn();
    // The limit itself is allowed: 131,072 bytes pass, and one byte more is refused as
    // serviceUnavailable.
    service.script("GET account", {200, padded(account, 131'072), {}});
    EXPECT_TRUE(run(client->refresh()).has_value());
    service.script("GET account", {200, padded(account, 131'073), {}});
    EXPECT_EQ(failure(client->refresh()), Kind::serviceUnavailable);

    // Over a transport that would take more, the client's own check refuses the same answer.
    transport = std::make_shared<RecordingTransport>(
        std::make_shared<PrivateHTTPTransport>(service.trustingConfiguration()));
    // This client never signs in. It takes up the stored session, which therefore has to survive
    // the oversized answer above, and the 131,073-byte answer is still scripted for its first
    // refresh.
    client = clientFor(service.endpoint());
    EXPECT_EQ(failure(client->refresh()), Kind::serviceUnavailable);
    service.script("GET account", {200, padded(account, 131'072), {}});
    EXPECT_TRUE(run(client->refresh()).has_value());
    EXPECT_TRUE(storedSession().has_value());
}

TEST_F(AccountClientOverTLS, RefusesRedirects) {
    // Lies under the service's base path on purpose, so that a followed redirect would be recorded
    // as a request for "elsewhere".
    const std::string elsewhere = service.url("/account/v1/elsewhere");
    // A 307 asks for the same method and body again, so following it would send the sign-in proof
    // to another address.
    service.script("POST auth/session", {307, "", elsewhere});
    EXPECT_EQ(failure(client->signIn(proofFor(), kNonce)), Kind::serviceUnavailable);
    service.script("POST auth/session", {200, FakeAccountService::signInJSON(), {}});
    signIn();
    service.script("GET account", {302, "", elsewhere});
    EXPECT_EQ(failure(client->refresh()), Kind::serviceUnavailable);
    for (const Seen& s : service.requests()) {
        EXPECT_NE(s.path, "elsewhere");
    }
}

TEST_F(AccountClientOverTLS, AcceptsOnlyASessionWithinItsBounds) {
    const double now = FixedClock::kStart;
    const double day = 86'400;
    const std::string id = FakeAccountService::kAppleUserID;
    // Builds a sign-in answer in which the token, the expiry and the Apple user can be varied,
    // while the account identifier stays the right one.
    const auto answer = [&](std::optional<std::string> token, std::optional<double> expiry,
                            std::string appleUserID) {
        return FakeAccountService::answerJSON(FakeAccountService::kAccountID,
                                              std::move(appleUserID), std::move(token), expiry);
    };
    struct Row {
        const char* what;
        std::string body;
        bool accepted;
    };
    std::string accented;
    for (int i = 0; i < 16; ++i) {
        accented += "\xC3\xA9"; // é: 16 characters in 32 bytes
    }
    // A token may have 16 to 4,096 characters, both included. The expiry must be later than now
    // and less than 90 days ahead: with now at 1,700,000,000 the limit is 1,707,776,000, which is
    // refused, while 1,707,775,999 is accepted. The row with upper-case keys has a 20-character
    // token and an expiry one day ahead, both within bounds, so the spelling of the keys is what
    // fails it.
    const std::vector<Row> rows{
        {"15-character token", answer(std::string(15, 't'), now + day, id), false},
        {"16-character token", answer(std::string(16, 't'), now + day, id), true},
        {"16 two-byte characters", answer(accented, now + day, id), true},
        {"4,096-character token", answer(std::string(4096, 't'), now + day, id), true},
        {"4,097-character token", answer(std::string(4097, 't'), now + day, id), false},
        {"no token", answer(std::nullopt, now + day, id), false},
        {"no expiry", answer(std::string(20, 't'), std::nullopt, id), false},
        {"expiry now", answer(std::string(20, 't'), now, id), false},
        {"expiry past", answer(std::string(20, 't'), now - 1, id), false},
        {"expiry 90 days ahead", answer(std::string(20, 't'), now + 90 * day, id), false},
        {"expiry just under 90 days", answer(std::string(20, 't'), now + 90 * day - 1, id), true},
        {"another Apple user", answer(std::string(20, 't'), now + day, "001.other"), false},
        {"upper-case identifier keys",
         R"({"accountID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","appleUserID":")" + id +
             R"(","sessionToken":"tttttttttttttttttttt","expiresAt":1700086400})",
         false},
        {"not JSON", "<html>ok</html>", false},
        {"no account id", R"({"appleUserId":")" + id + R"("})", false},
    };
    // The rows share one client and one store, so a refused row that follows an accepted one also
    // shows that the earlier session is removed. The 4,097-character token, for example, comes
    // right after the accepted 4,096-character one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        service.script("POST auth/session", {200, row.body, {}});
        // No value here means that the sign-in succeeded.
        const auto failed = failure(client->signIn(proofFor(), kNonce));
        if (row.accepted) {
            EXPECT_EQ(failed, std::nullopt);
            EXPECT_TRUE(storedSession().has_value());
            EXPECT_FALSE(retired());
        } else {
            EXPECT_EQ(failed, Kind::invalidAuthorization);
            EXPECT_FALSE(storedSession().has_value());
            EXPECT_TRUE(retired());
        }
    }
}

// An incomplete proof is turned down before the store, the flag or the network is touched. This
// differs from a sign-in that the service refuses, which costs the user the earlier session.
TEST_F(AccountClientOverTLS, RejectsAnIncompleteProofBeforeAnythingChanges) {
    signIn();
    auto noState = proofFor();
    noState.state.reset();
    auto emptyState = proofFor();
    emptyState.state = "";
    auto noToken = proofFor();
    noToken.identityToken.clear();
    auto noCode = proofFor();
    noCode.authorizationCode.clear();
    // Each proof is spoiled in one place, so no check can hide behind another. A state that is
    // missing and one that is empty are both refused.
    for (const auto& proof : {noState, emptyState, noToken, noCode, proofFor("")}) {
        EXPECT_EQ(failure(client->signIn(proof, kNonce)), Kind::invalidAuthorization);
    }
    EXPECT_EQ(failure(client->signIn(proofFor(), "")), Kind::invalidAuthorization);
    // Still signed in as before, and nothing more went out.
    EXPECT_TRUE(storedSession().has_value());
    EXPECT_FALSE(retired());
    // The one request is the sign-in at the start.
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(AccountClientOverTLS, AnAnswerNamingAnotherAccountEndsTheSession) {
    signIn();
    // The first body has a different account identifier and the second a different Apple user, so
    // each of the two must be compared on its own.
    for (const std::string& body :
         {FakeAccountService::answerJSON(Uuid::random(), FakeAccountService::kAppleUserID,
                                         std::nullopt, std::nullopt),
          FakeAccountService::answerJSON(FakeAccountService::kAccountID, "001.someone.else",
                                         std::nullopt, std::nullopt)}) {
        service.script("GET account", {200, body, {}});
        EXPECT_EQ(failure(client->refresh()), Kind::invalidAuthorization);
        EXPECT_FALSE(storedSession().has_value());
        EXPECT_TRUE(retired());
        // The session is gone from the client's memory as well as from the store, so this returns
        // nothing instead of asking the service again.
        EXPECT_EQ(run(client->refresh()), std::nullopt);
        // Gives the next round a session to lose.
        signIn();
    }
}

TEST_F(AccountClientOverTLS, EndpointsThatMayNotBeUsedSendNothing) {
    // Atomic because the handlers run on the server's threads while the test reads the count.
    std::atomic<int> hits{0};
    testsupport::LoopbackHTTPServer plain([&](httplib::Server& s) {
        s.Get(".*", [&](const httplib::Request&, httplib::Response&) { ++hits; });
        s.Post(".*", [&](const httplib::Request&, httplib::Response&) { ++hits; });
        s.Delete(".*", [&](const httplib::Request&, httplib::Response&) { ++hits; });
    });
    const std::string tls = service.url("/account/v1");
    // In order: plain http, a query, a fragment, user information, an https URL without a host,
    // and no endpoint at all. The first points at a server that is listening, so a request sent
    // there by mistake would be counted in hits.
    for (const std::optional<URL>& endpoint :
         {URL::parse(plain.url("/account/v1")), URL::parse(tls + "?region=eu"),
          URL::parse(tls + "#top"), URL::parse("https://user:pw@127.0.0.1:1/account/v1"),
          URL::parse("HTTPS:/account/v1"), std::optional<URL>()}) {
        SCOPED_TRACE(endpoint ? endpoint->string() : "none");
        const auto refused = clientFor(endpoint);
        EXPECT_EQ(failure(refused->refresh()), Kind::serviceUnavailable);
        EXPECT_EQ(failure(refused->signIn(proofFor(), kNonce)), Kind::serviceUnavailable);
        EXPECT_EQ(failure(refused->signOut()), Kind::serviceUnavailable);
        EXPECT_EQ(failure(refused->deleteAccount()), Kind::serviceUnavailable);
        // The exception among the calls: a revocation notice completes without an error even when
        // the endpoint cannot be used.
        EXPECT_EQ(failure(refused->authorizationRevoked("state-1")), std::nullopt);
    }
    EXPECT_EQ(hits.load(), 0);
    EXPECT_TRUE(service.requests().empty());
    // The scheme is compared without regard to case.
    const auto upper = clientFor(
        URL::parse("HTTPS://127.0.0.1:" + std::to_string(service.port()) + "/account/v1"));
    EXPECT_NO_THROW(run(upper->signIn(proofFor(), kNonce)));
}

TEST_F(AccountClientOverTLS, SignsOutLocallyWhenTheServiceCannotBeReached) {
    // A service of the test's own, so that it can be shut down halfway while the fixture's keeps
    // running.
    auto gone = std::make_unique<FakeAccountService>();
    // The endpoint and the name are worked out now, because the port cannot be asked for once the
    // service is gone.
    const URL endpoint = gone->endpoint();
    const std::string name = "apple.account.https://127.0.0.1:" + std::to_string(gone->port());
    // Each fake service has to be trusted explicitly, so the fixture's transport is replaced by
    // one that accepts this one's certificate.
    transport = std::make_shared<RecordingTransport>(std::make_shared<PrivateHTTPTransport>(
        gone->trustingConfiguration(AppleAccountClient::transportConfiguration())));
    client = clientFor(endpoint);
    signIn();
    ASSERT_TRUE(credentials->read(name).has_value());
    gone.reset();

    // An unreachable service does not make signing out fail. A locked credential store does,
    // because then the record itself cannot be removed.
    EXPECT_EQ(failure(client->signOut()), std::nullopt);
    EXPECT_FALSE(credentials->read(name).has_value());
    // The fallback is false, so a flag that was never written fails the check.
    EXPECT_TRUE(settings->bool_(name + ".retired", false));
    EXPECT_EQ(run(client->refresh()), std::nullopt);
}

TEST_F(AccountClientOverTLS, NeverLogsOrStoresTheTokenOutsideTheSecureStore) {
    // Must exist before the first call, so that the records of the whole sequence are collected.
    // The calls below go through success, refusal, sign-out and expiry to reach the different
    // places that might log.
    const LogCapture capture;
    signIn();
    (void)run(client->refresh());
    service.script("GET account", {401, "", {}});
    (void)failure(client->refresh());
    run(client->signOut());
    signIn();
    service.script("DELETE account", {500, "", {}});
    (void)failure(client->deleteAccount());
    // Two days after the start, while the scripted session lasts one day, so this refresh takes
    // the path for an expired session.
    clock->seconds = FixedClock::kStart + 2 * 86'400;
    (void)failure(client->refresh());

    for (const auto& record : capture.records()) {
        EXPECT_EQ(record.message.find(FakeAccountService::kToken), std::string::npos)
            << record.message;
    }
    // A boolean has no room for a token, so requiring that type covers the values, and the keys
    // are searched separately.
    for (const auto& write : settings->writes()) {
        EXPECT_EQ(write.key.find(FakeAccountService::kToken), std::string::npos);
        EXPECT_TRUE(std::holds_alternative<bool>(write.value)) << write.key;
    }
    for (const auto kind : {Kind::invalidAuthorization, Kind::signInRequired,
                            Kind::serviceUnavailable, Kind::secureStorageUnavailable}) {
        // The texts may not even contain the word "token", which is stricter than leaving out its
        // value.
        EXPECT_EQ(std::string(AppleAccountError(kind).what()).find("token"), std::string::npos);
    }
}

} // namespace
} // namespace orlune::accounttest
