// The account service's answers as the client reads them: any status and body for a sign-in,
// a refresh, a deletion and a sign-out, with any record the secret store hands back as the
// stored session. The client's own refusals (AppleAccountError) and Cancelled are expected;
// anything else escaping, a task that never ends, or a session stored against the client's
// bounds is a fault. Bodies go past the 131,072-byte cap (see fuzz.options).

#include "Core/Account/AppleAccountError.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Credentials/InMemorySecureCredentialStore.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Services/DateProviding.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "Core/Text/Graphemes.hpp"
#include "OrluneData/Account/AppleAccountClient.hpp"
#include "fuzz/FuzzInput.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orlune;

// 2026-01-01 00:00 UTC, so that expiries in the corpus fall around it.
constexpr double kNow = 1'767'225'600;

class FixedClock final : public DateProviding {
public:
    Date now() const override { return Date::fromSecondsSince1970(kNow); }
};

// Answers every request with the same status and body, from the URL it was asked.
class OneAnswer final : public HTTPTransport {
public:
    OneAnswer(int status, std::vector<std::uint8_t> body)
        : status_(status)
        , body_(std::move(body)) {}
    Task<Result> data(URLRequest request) override { return answer(status_, body_, request.url); }

private:
    static Task<Result> answer(int status, std::vector<std::uint8_t> body, URL url) {
        Result result{std::move(body), HTTPURLResponse{std::move(url), status, {}}};
        co_return result;
    }
    int status_;
    std::vector<std::uint8_t> body_;
};

template <class T>
void expectOnlyTheClientsRefusals(ManualExecutor& executor, Task<T> task) {
    try {
        (void)runUntilIdle(executor, std::move(task));
    } catch (const AppleAccountError&) {
    } catch (const Cancelled&) {
    }
}

// A stored session must be one the client would accept from the service.
void checkStored(const InMemorySecureCredentialStore& credentials, const std::string& account,
                 const std::string& userID) {
    const auto text = credentials.read(account);
    if (!text) {
        return;
    }
    const AccountSession session = decodeJsonText<AccountSession>(*text);
    const std::size_t length = text::graphemeCount(session.token);
    if (session.account.appleUserID != userID || length < AppleAccountClient::minimumTokenLength ||
        length > AppleAccountClient::maximumTokenLength || !(session.expiresAt > kNow) ||
        !(session.expiresAt < kNow + AppleAccountClient::longestSessionSeconds)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::QuietLogs quiet;
    static const std::array<int, 8> statuses{200, 201, 204, 302, 401, 404, 409, 500};
    fuzz::FuzzInput input(data, size);
    const std::uint8_t operation = input.byte() % 4;
    const int status = statuses[input.byte() % statuses.size()];
    const std::string_view stored = input.text('\0');
    const std::string_view body = input.rest();

    ManualExecutor executor;
    const auto endpoint = URL::parse("https://accounts.example.org/account/v1");
    auto credentials = std::make_shared<InMemorySecureCredentialStore>();
    const std::string account = AppleAccountClient::credentialAccount(endpoint);
    if (!stored.empty()) {
        credentials->write(std::string(stored), account);
    }
    auto client = std::make_shared<AppleAccountClient>(
        endpoint, credentials, std::make_shared<InMemorySettingsStore>(),
        std::make_shared<OneAnswer>(status, std::vector<std::uint8_t>(body.begin(), body.end())),
        executor, AppleAccountClient::Options{std::make_shared<FixedClock>()});

    const AppleAuthorizationProof proof{"identity-token", "authorization-code",
                                        "001234.abcdef.0042", "state-1", "Ada"};
    switch (operation) {
    case 0:
        expectOnlyTheClientsRefusals(executor, client->signIn(proof, "nonce-0001"));
        checkStored(*credentials, account, proof.userID);
        break;
    case 1:
        expectOnlyTheClientsRefusals(executor, client->refresh());
        break;
    case 2:
        expectOnlyTheClientsRefusals(executor, client->deleteAccount());
        break;
    default:
        expectOnlyTheClientsRefusals(executor, client->signOut());
        if (credentials->read(account)) {
            std::abort(); // signing out leaves no session, whatever the service said
        }
        break;
    }
    executor.runUntilIdle();
    return 0;
}
