#include "OrluneData/Account/AppleAccountClient.hpp"

#include "Core/Account/AppleAccountError.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Net/URLError.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Graphemes.hpp"
#include "OrluneData/Account/AccountLoginRequest.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#ifndef ORLUNE_ACCOUNT_SERVICE_ORIGIN
#define ORLUNE_ACCOUNT_SERVICE_ORIGIN ""
#endif

namespace orlune {
namespace {

bool hasText(const std::optional<std::string>& s) {
    return s.has_value() && !s->empty();
}

// An endpoint that may be used: https, with a host, without user, password, query or
// fragment; anything else is serviceUnavailable.
URLComponents secureEndpointParts(const std::optional<URL>& endpoint) {
    if (!endpoint) {
        throw AppleAccountError::serviceUnavailable();
    }
    auto parts = endpoint->components();
    if (text::asciiLowercased(parts.scheme.value_or("")) != "https" || !parts.host ||
        parts.host->empty() || parts.user || parts.password || parts.query || parts.fragment) {
        throw AppleAccountError::serviceUnavailable();
    }
    return parts;
}

} // namespace

AppleAccountClient::AppleAccountClient(std::optional<URL> endpoint,
                                       std::shared_ptr<SecureCredentialStore> credentials,
                                       std::shared_ptr<SettingsStore> settings,
                                       std::shared_ptr<HTTPTransport> transport, Executor& executor,
                                       Options options)
    : endpoint_(std::move(endpoint))
    , credentials_(std::move(credentials))
    , settings_(std::move(settings))
    , transport_(std::move(transport))
    , clock_(options.clock ? std::move(options.clock)
                           : std::make_shared<const SystemDateProvider>())
    , strand_(executor)
    , generation_(Uuid::random()) {}

AppleAccountClient::~AppleAccountClient() = default;

const std::optional<URL>& AppleAccountClient::defaultEndpoint() {
    static const std::optional<URL> endpoint = []() -> std::optional<URL> {
        const std::string_view origin = ORLUNE_ACCOUNT_SERVICE_ORIGIN;
        if (origin.empty()) {
            return std::nullopt;
        }
        std::string text(origin);
        while (!text.empty() && text.back() == '/') {
            text.pop_back();
        }
        return URL::parse(text + "/account/v1");
    }();
    return endpoint;
}

PrivateHTTPTransport::Configuration AppleAccountClient::transportConfiguration() {
    auto configuration = PrivateHTTPTransport::Configuration::ephemeral();
    configuration.maximumResponseBytes = maximumResponseBytes;
    return configuration;
}

// --- Private steps (on the strand) ---------------------------------------------------------

URL AppleAccountClient::requireSecureEndpoint() const {
    (void)secureEndpointParts(endpoint_);
    return *endpoint_;
}

std::string AppleAccountClient::credentialAccount(const std::optional<URL>& endpoint) {
    const auto parts = secureEndpointParts(endpoint);
    std::string name = "apple.account.https://" + text::asciiLowercased(*parts.host);
    if (parts.port && *parts.port != 443) {
        name += ":" + std::to_string(*parts.port);
    }
    return name;
}

std::string AppleAccountClient::credentialAccount() const {
    return credentialAccount(endpoint_);
}

double AppleAccountClient::now() const {
    return clock_->now().secondsSince1970();
}

AppleAccountClient::StoredSession AppleAccountClient::readSession() {
    const std::string account = credentialAccount();
    if (settings_->bool_(account + ".retired", false)) {
        return {};
    }
    if (!loaded_) {
        const auto found = credentials_->lookup(account);
        if (found.status == SecureCredentialStore::Lookup::Status::unavailable) {
            // Not "signed out": ask the store again next time.
            return StoredSession{std::nullopt, true};
        }
        loaded_ = true;
        session_.reset();
        if (found.value) {
            try {
                session_ = decodeJsonText<AccountSession>(*found.value);
            } catch (const JsonDecodingError&) {
                // Unreadable: no session, and the record stays where it is.
            }
        }
    }
    if (!session_) {
        return {};
    }
    if (!(session_->expiresAt > now())) {
        clearSession();
        throw AppleAccountError::signInRequired();
    }
    return StoredSession{session_, false};
}

std::optional<AccountSession> AppleAccountClient::loadSession() {
    StoredSession stored = readSession();
    if (stored.unreadable) {
        throw AppleAccountError::secureStorageUnavailable();
    }
    return std::move(stored.session);
}

void AppleAccountClient::storeSession(const AccountSession& session) {
    const std::string account = credentialAccount();
    const std::string text = encodeJsonText(session);
    if (!credentials_->writeVerified(text, account)) {
        throw AppleAccountError::secureStorageUnavailable();
    }
    settings_->setBool(false, account + ".retired");
    session_ = session;
    loaded_ = true;
}

void AppleAccountClient::clearSession() {
    const std::string account = credentialAccount();
    generation_ = Uuid::random();
    authorizationState_.reset();
    session_.reset();
    loaded_ = true;
    // Retired before it is removed: a record the store keeps is still never used again.
    settings_->setBool(true, account + ".retired");
    if (!credentials_->writeVerified(std::nullopt, account)) {
        throw AppleAccountError::secureStorageUnavailable();
    }
}

URLRequest AppleAccountClient::request(const Call& call) const {
    const URL base = requireSecureEndpoint();
    std::string text = base.string();
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    const auto url = URL::parse(text + "/" + call.path);
    if (!url) {
        throw AppleAccountError::serviceUnavailable();
    }
    URLRequest request(*url);
    request.httpMethod = call.method;
    request.timeoutInterval = call.timeout;
    request.setValue("application/json", "Accept");
    if (call.token) {
        request.setValue("Bearer " + *call.token, "Authorization");
    }
    if (call.body) {
        request.httpBody.assign(call.body->begin(), call.body->end());
        request.setValue("application/json", "Content-Type");
    }
    return request;
}

Task<AppleAccountClient::Body> AppleAccountClient::send(std::shared_ptr<AppleAccountClient> self,
                                                        Call call) {
    const URLRequest outgoing = self->request(call);
    std::optional<HTTPTransport::Result> result;
    try {
        Task<HTTPTransport::Result> sending = self->transport_->data(outgoing);
        result.emplace(co_await std::move(sending));
    } catch (const URLError& error) {
        // The transport cut the answer off at this client's cap while it arrived.
        if (error.code() == URLError::Code::dataLengthExceedsMaximum) {
            throw AppleAccountError::serviceUnavailable();
        }
        throw;
    }
    checkCancellation();
    if (result->response.url != outgoing.url) {
        // A redirect was followed somewhere: not the service that was asked.
        throw AppleAccountError::serviceUnavailable();
    }
    if (result->body.size() > maximumResponseBytes) {
        throw AppleAccountError::serviceUnavailable();
    }
    const int status = result->response.statusCode;
    if (status >= 200 && status <= 299) {
        co_return std::move(result->body);
    }
    if (status == 401) {
        throw AppleAccountError::signInRequired();
    }
    if (status == 409) {
        throw AppleAccountError::invalidAuthorization();
    }
    throw AppleAccountError::serviceUnavailable();
}

AccountResponse AppleAccountClient::decodeResponse(const Body& body) {
    try {
        return decodeJsonText<AccountResponse>(
            std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    } catch (const JsonDecodingError&) {
        throw AppleAccountError::invalidAuthorization();
    }
}

AppleAccountSnapshot AppleAccountClient::snapshot(const AccountResponse& response,
                                                  std::optional<std::string> displayName) {
    if (response.appleUserID.empty() ||
        text::graphemeCount(response.appleUserID) > maximumAppleUserIDLength) {
        throw AppleAccountError::invalidAuthorization();
    }
    return AppleAccountSnapshot{
        AppleAccount{response.accountID, response.appleUserID, std::move(displayName)}};
}

// --- Operations ----------------------------------------------------------------------------

Task<std::optional<AppleAccountSnapshot>> AppleAccountClient::refresh() {
    return refreshOnStrand(shared_from_this());
}

Task<std::optional<AppleAccountSnapshot>>
AppleAccountClient::refreshOnStrand(std::shared_ptr<AppleAccountClient> self) {
    co_await switchTo(self->strand_);
    const auto session = self->loadSession();
    if (!session) {
        co_return std::nullopt;
    }
    const Uuid generation = self->generation_;
    Call call{"account", "GET", session->token, std::nullopt, requestTimeout};
    Task<Body> sending = send(self, std::move(call));
    const Body body = co_await std::move(sending);
    if (self->generation_ != generation) {
        throw Cancelled();
    }
    const AccountResponse response = decodeResponse(body);
    if (response.accountID == session->account.id &&
        response.appleUserID == session->account.appleUserID) {
        co_return snapshot(response, session->account.displayName);
    }
    try {
        self->clearSession();
    } catch (const AppleAccountError&) {
        // The answer is refused either way; the session is retired even when not removed.
    }
    throw AppleAccountError::invalidAuthorization();
}

Task<AppleAccountSnapshot> AppleAccountClient::signIn(AppleAuthorizationProof proof,
                                                      std::string nonce) {
    return signInOnStrand(shared_from_this(), std::move(proof), std::move(nonce));
}

Task<AppleAccountSnapshot>
AppleAccountClient::signInOnStrand(std::shared_ptr<AppleAccountClient> self,
                                   AppleAuthorizationProof proof, std::string nonce) {
    co_await switchTo(self->strand_);
    self->requireSecureEndpoint();
    if (proof.identityToken.empty() || proof.authorizationCode.empty() || proof.userID.empty() ||
        nonce.empty() || !hasText(proof.state)) {
        throw AppleAccountError::invalidAuthorization();
    }
    // Any earlier session ends before a new one is asked for.
    self->clearSession();
    self->authorizationState_ = proof.state;
    const Uuid generation = self->generation_;

    const AccountLoginRequest login{proof.identityToken, proof.authorizationCode, nonce};
    Call call{"auth/session", "POST", std::nullopt, encodeJsonText(login), signInTimeout};
    Task<Body> sending = send(self, std::move(call));
    std::optional<Body> body;
    try {
        body.emplace(co_await std::move(sending));
    } catch (const AppleAccountError& error) {
        // The service does not know this proof: it could not be verified.
        if (error.kind() == AppleAccountError::Kind::signInRequired) {
            throw AppleAccountError::invalidAuthorization();
        }
        throw;
    }
    if (isCancelled() || self->generation_ != generation) {
        throw Cancelled();
    }

    const AccountResponse response = decodeResponse(*body);
    const double current = self->now();
    const bool tokenFits = response.sessionToken &&
                           text::graphemeCount(*response.sessionToken) >= minimumTokenLength &&
                           text::graphemeCount(*response.sessionToken) <= maximumTokenLength;
    const bool expiryFits = response.expiresAt && *response.expiresAt > current &&
                            *response.expiresAt < current + longestSessionSeconds;
    if (response.appleUserID != proof.userID || !tokenFits || !expiryFits) {
        throw AppleAccountError::invalidAuthorization();
    }
    AppleAccountSnapshot made = snapshot(response, proof.displayName);
    self->storeSession(AccountSession{made.account, *response.sessionToken, *response.expiresAt});
    co_return made;
}

Task<void> AppleAccountClient::authorizationRevoked(std::string state) {
    return authorizationRevokedOnStrand(shared_from_this(), std::move(state));
}

Task<void>
AppleAccountClient::authorizationRevokedOnStrand(std::shared_ptr<AppleAccountClient> self,
                                                 std::string state) {
    co_await switchTo(self->strand_);
    if (self->authorizationState_ && *self->authorizationState_ == state) {
        self->clearSession();
    }
}

Task<void> AppleAccountClient::signOut() {
    return signOutOnStrand(shared_from_this());
}

Task<void> AppleAccountClient::signOutOnStrand(std::shared_ptr<AppleAccountClient> self) {
    co_await switchTo(self->strand_);
    // A store that cannot be asked still gets its record retired below, so that the session
    // the user signed out of is not taken up again once the store answers.
    const StoredSession stored = self->readSession();
    self->clearSession();
    if (!stored.session) {
        co_return;
    }
    Call call{"auth/logout", "POST", stored.session->token, std::nullopt, requestTimeout};
    Task<Body> sending = send(self, std::move(call));
    try {
        (void)co_await std::move(sending);
    } catch (...) {
        // Signed out here already; whether the service heard of it does not matter.
    }
}

Task<void> AppleAccountClient::deleteAccount() {
    return deleteAccountOnStrand(shared_from_this());
}

Task<void> AppleAccountClient::deleteAccountOnStrand(std::shared_ptr<AppleAccountClient> self) {
    co_await switchTo(self->strand_);
    const auto session = self->loadSession();
    if (!session) {
        throw AppleAccountError::signInRequired();
    }
    const Uuid generation = self->generation_;
    Call call{"account", "DELETE", session->token, std::nullopt, requestTimeout};
    Task<Body> sending = send(self, std::move(call));
    (void)co_await std::move(sending);
    if (self->generation_ != generation) {
        throw Cancelled();
    }
    self->clearSession();
}

} // namespace orlune
