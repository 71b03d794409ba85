#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Strand.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Net/URL.hpp"
#include "Core/Services/AppleAccountServicing.hpp"
#include "Core/Services/DateProviding.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "OrluneData/Account/AccountResponse.hpp"
#include "OrluneData/Account/AccountSession.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The one client of the product's account service: it trades a Sign in with Apple proof for a
// session, keeps that session in the secure credential store, asks for the signed-in account,
// signs out and deletes the account.
//
// Only https endpoints without user, password, query or fragment are used; a redirect is never
// followed (the answer must come from the URL asked); answers are capped at
// maximumResponseBytes. The session token goes only to the secure store and into the
// Authorization header: it is never logged and never part of an error.
//
// The session record lives under credentialAccount() ("apple.account.https://" + host, and
// ":port" for a port other than 443); the settings flag under that name + ".retired" marks a
// record that must not be used again, whatever the secure store still holds. The store is read
// once per process, but only once it could be asked: a locked or absent Secret Service fails
// the operation with secureStorageUnavailable and is asked again next time, never taken for
// "signed out", and nothing is ever kept anywhere else.
//
// Serialised: every operation runs on the client's strand, one step at a time; while one waits
// for the network another may run. Each clearing of the session starts a new generation, and an
// operation whose generation changed while it waited throws Cancelled instead of using or
// storing its late answer. Callers may await from any executor. Make it with std::make_shared.
class AppleAccountClient final : public AppleAccountServicing,
                                 public std::enable_shared_from_this<AppleAccountClient> {
public:
    static constexpr std::size_t maximumResponseBytes = 131'072;
    static constexpr double requestTimeout = 20;
    static constexpr double signInTimeout = 45;
    static constexpr std::size_t minimumTokenLength = 16;
    static constexpr std::size_t maximumTokenLength = 4'096;
    static constexpr std::size_t maximumAppleUserIDLength = 512;
    // A session must end within 90 days of its sign-in.
    static constexpr double longestSessionSeconds = 7'776'000;

    struct Options {
        // Where the current time comes from; the system clock when absent.
        std::shared_ptr<const DateProviding> clock;
    };

    // Keeps the five given values. The stores are called on a strand over `executor`, which
    // must outlive the client and its pending operations: pass a thread pool, so that Secret
    // Service calls never block the main thread. Reads nothing yet; cannot fail.
    AppleAccountClient(std::optional<URL> endpoint,
                       std::shared_ptr<SecureCredentialStore> credentials,
                       std::shared_ptr<SettingsStore> settings,
                       std::shared_ptr<HTTPTransport> transport, Executor& executor)
        : AppleAccountClient(std::move(endpoint), std::move(credentials), std::move(settings),
                             std::move(transport), executor, Options{}) {}
    AppleAccountClient(std::optional<URL> endpoint,
                       std::shared_ptr<SecureCredentialStore> credentials,
                       std::shared_ptr<SettingsStore> settings,
                       std::shared_ptr<HTTPTransport> transport, Executor& executor,
                       Options options);
    ~AppleAccountClient() override;
    AppleAccountClient(const AppleAccountClient&) = delete;
    AppleAccountClient& operator=(const AppleAccountClient&) = delete;

    // The service's base URL, path "/account/v1", on the origin this build was configured with
    // (ORLUNE_ACCOUNT_SERVICE_ORIGIN); none when it was built without one, and then every
    // operation but authorizationRevoked fails with serviceUnavailable. Made once.
    static const std::optional<URL>& defaultEndpoint();
    // The transport configuration for this client: the private transport's, with bodies cut
    // off at maximumResponseBytes while they arrive.
    static PrivateHTTPTransport::Configuration transportConfiguration();

    // The secure-store account name of the session for `endpoint`; serviceUnavailable for an
    // endpoint that may not be used.
    static std::string credentialAccount(const std::optional<URL>& endpoint);

    // None, sending nothing, when no usable session is stored. A session found expired is
    // cleared and signInRequired thrown; 401 throws signInRequired and keeps the session; an
    // answer naming another account clears it and throws invalidAuthorization.
    Task<std::optional<AppleAccountSnapshot>> refresh() override;
    // Ends any earlier session, then asks for a new one and stores it. invalidAuthorization
    // for an incomplete proof (nothing changed then), a 401 or 409, an answer that does not
    // match the proof, a token of another length than 16 to 4,096 characters, or an expiry
    // that is not in the next 90 days.
    Task<AppleAccountSnapshot> signIn(AppleAuthorizationProof proof, std::string nonce) override;
    // Clears the session when `state` is the one the current sign-in started with; sends
    // nothing.
    Task<void> authorizationRevoked(std::string state) override;
    // Clears the session first, then tells the service, ignoring its answer: succeeds offline.
    Task<void> signOut() override;
    // signInRequired without a session; the session stays when the service refuses.
    Task<void> deleteAccount() override;

private:
    using Body = std::vector<std::uint8_t>;

    // What the secure store gave: the session, or that it could not be asked.
    struct StoredSession {
        std::optional<AccountSession> session;
        bool unreadable = false;
    };
    // One request of the wire table.
    struct Call {
        std::string path;
        std::string method;
        std::optional<std::string> token;
        std::optional<std::string> body;
        double timeout = requestTimeout;
    };

    URL requireSecureEndpoint() const;
    std::string credentialAccount() const;
    StoredSession readSession();
    std::optional<AccountSession> loadSession();
    void storeSession(const AccountSession& session);
    void clearSession();
    URLRequest request(const Call& call) const;
    double now() const;

    static Task<Body> send(std::shared_ptr<AppleAccountClient> self, Call call);
    static AccountResponse decodeResponse(const Body& body);
    static AppleAccountSnapshot snapshot(const AccountResponse& response,
                                         std::optional<std::string> displayName);

    static Task<std::optional<AppleAccountSnapshot>>
    refreshOnStrand(std::shared_ptr<AppleAccountClient> self);
    static Task<AppleAccountSnapshot> signInOnStrand(std::shared_ptr<AppleAccountClient> self,
                                                     AppleAuthorizationProof proof,
                                                     std::string nonce);
    static Task<void> authorizationRevokedOnStrand(std::shared_ptr<AppleAccountClient> self,
                                                   std::string state);
    static Task<void> signOutOnStrand(std::shared_ptr<AppleAccountClient> self);
    static Task<void> deleteAccountOnStrand(std::shared_ptr<AppleAccountClient> self);

    const std::optional<URL> endpoint_;
    const std::shared_ptr<SecureCredentialStore> credentials_;
    const std::shared_ptr<SettingsStore> settings_;
    const std::shared_ptr<HTTPTransport> transport_;
    const std::shared_ptr<const DateProviding> clock_;
    Strand strand_;

    // Touched on the strand only.
    std::optional<AccountSession> session_;
    bool loaded_ = false;
    Uuid generation_;
    std::optional<std::string> authorizationState_;
};

} // namespace orlune
