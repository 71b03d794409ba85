/*
 * Plays the account service for the tests. The server's threads pass each request to handle(),
 * which records it, looks up the answer under "METHOD path" and sends it, while the test's thread
 * scripts answers and reads the recordings. One mutex guards both the answers and the recordings.
 * An answer is not used up by a request but stays until script() replaces it.
 */
#include "tests/OrluneData/Account/FakeAccountService.hpp"

#include "Core/Json/JsonCoding.hpp"
#include "OrluneData/Account/AccountResponse.hpp"

#include <string_view>

namespace orlune::accounttest {

const Uuid FakeAccountService::kAccountID = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");

namespace {

// Keeps a missing header apart from an empty one, so that a test can require that none was sent.
std::optional<std::string> header(const httplib::Request& request, const char* name) {
    if (!request.has_header(name)) {
        return std::nullopt;
    }
    return request.get_header_value(name);
}

} // namespace

FakeAccountService::FakeAccountService()
    : server_(
          [this](httplib::Server& s) {
              // The handler uses the members through this. The server is declared last in the
              // class, so it is built after them and destroyed before them.
              const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
                  handle(req, res);
              };
              s.Get(".*", handler);
              s.Post(".*", handler);
              s.Delete(".*", handler);
              s.Put(".*", handler);
              // One request per connection: the server can then stop at once, with no client
              // connection kept open for reuse.
              s.set_keep_alive_max_count(1);
          },
          {testsupport::LoopbackHTTPServer::Scheme::https}) {
    answers_["POST auth/session"] = Answer{200, signInJSON(), std::nullopt};
    answers_["GET account"] =
        Answer{200, answerJSON(kAccountID, kAppleUserID, std::nullopt, std::nullopt), std::nullopt};
    answers_["POST auth/logout"] = Answer{204, "", std::nullopt};
    answers_["DELETE account"] = Answer{204, "", std::nullopt};
}

URL FakeAccountService::endpoint() const {
    return *URL::parse(server_.url("/account/v1"));
}

void FakeAccountService::script(const std::string& route, Answer answer) {
    const std::lock_guard guard(lock_);
    answers_[route] = std::move(answer);
}

std::vector<FakeAccountService::Seen> FakeAccountService::requests() const {
    const std::lock_guard guard(lock_);
    return seen_;
}

void FakeAccountService::handle(const httplib::Request& request, httplib::Response& response) {
    // The closing slash belongs to the prefix, so "/account/v1" alone counts as a stray request.
    constexpr std::string_view base = "/account/v1/";
    if (!request.path.starts_with(base)) {
        ++stray_;
        response.status = 404;
        return;
    }
    // "/account/v1/auth/session" becomes "auth/session", and with the method in front the key is
    // "POST auth/session".
    const std::string path = request.path.substr(base.size());
    // A route without a scripted answer gets this 404, but it is recorded like the others.
    Answer answer{404, "", std::nullopt};
    {
        const std::lock_guard guard(lock_);
        seen_.push_back(Seen{request.method, path, request.get_header_value("Accept"),
                             header(request, "Authorization"), header(request, "Content-Type"),
                             request.body});
        const auto it = answers_.find(request.method + " " + path);
        if (it != answers_.end()) {
            // Copied under the lock, so the response can be built after it is released, even if
            // script() replaces the entry meanwhile.
            answer = it->second;
        }
    }
    response.status = answer.status;
    if (answer.location) {
        response.set_header("Location", *answer.location);
    }
    if (!answer.body.empty()) {
        response.set_content(answer.body, "application/json");
    }
}

std::string FakeAccountService::answerJSON(const Uuid& accountID, const std::string& appleUserID,
                                           std::optional<std::string> token,
                                           std::optional<double> expiresAt) {
    return encodeJsonText(
        AccountResponse{accountID, appleUserID, std::move(token), std::move(expiresAt)});
}

std::string FakeAccountService::signInJSON() {
    // The expiry is 1,700,086,400, well inside the 90 days that the client accepts.
    return answerJSON(kAccountID, kAppleUserID, std::string(kToken), FixedClock::kStart + 86'400);
}

} // namespace orlune::accounttest
