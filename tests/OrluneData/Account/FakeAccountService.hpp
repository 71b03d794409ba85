#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Net/URL.hpp"
#include "Core/Services/DateProviding.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orlune::accounttest {

// A clock a test sets; starts at 2023-11-14 22:13:20 UTC.
class FixedClock final : public DateProviding {
public:
    static constexpr double kStart = 1'700'000'000;
    Date now() const override { return Date::fromSecondsSince1970(seconds.load()); }
    std::atomic<double> seconds{kStart};
};

// The account service over TLS on 127.0.0.1: every request under "/account/v1/" is recorded
// and answered with the answer scripted for "METHOD path" ("POST auth/session"), or by default
// as a service that knows one account would: a session for any sign-in, that account for GET
// "account", and 204 for logout and deletion.
class FakeAccountService {
public:
    struct Seen {
        std::string method;
        std::string path;
        std::string accept;
        std::optional<std::string> authorization;
        std::optional<std::string> contentType;
        std::string body;
    };
    struct Answer {
        int status = 200;
        std::string body;
        // A redirect's target, sent as "Location".
        std::optional<std::string> location;
    };

    static constexpr const char* kAppleUserID = "001234.abcdef.0042";
    static constexpr const char* kToken = "session-token-0123456789abcdef";
    static const Uuid kAccountID;

    FakeAccountService();

    // The base URL: "https://127.0.0.1:<port>/account/v1".
    URL endpoint() const;
    std::string url(const std::string& path) const { return server_.url(path); }
    int port() const { return server_.port(); }
    // Trusts this server's certificate, on top of `base`.
    PrivateHTTPTransport::Configuration
    trustingConfiguration(PrivateHTTPTransport::Configuration base = {}) const {
        return server_.trustingConfiguration(std::move(base));
    }

    // Replaces the answer to `route`, e.g. "GET account".
    void script(const std::string& route, Answer answer);
    std::vector<Seen> requests() const;
    // Requests whose path is outside "/account/v1/".
    int strayRequests() const { return stray_.load(); }

    // The JSON the service answers with.
    static std::string answerJSON(const Uuid& accountID, const std::string& appleUserID,
                                  std::optional<std::string> token,
                                  std::optional<double> expiresAt);
    // The default sign-in answer: kAccountID, kAppleUserID, kToken, a day after FixedClock's
    // start.
    static std::string signInJSON();

private:
    void handle(const httplib::Request& request, httplib::Response& response);

    mutable std::mutex lock_;
    std::map<std::string, Answer> answers_;
    std::vector<Seen> seen_;
    std::atomic<int> stray_{0};
    testsupport::LoopbackHTTPServer server_;
};

} // namespace orlune::accounttest
