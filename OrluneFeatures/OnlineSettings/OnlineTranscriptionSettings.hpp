#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/AudioTranscribing.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "Core/Transcription/OnlineTranscriptionProvider.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettingsReading.hpp"
#include "OrluneFeatures/OnlineSettings/SettingsObservation.hpp"
#include "OrluneFeatures/OnlineSettings/TranscriptionConnectionController.hpp"
#include "OrluneFeatures/OnlineSettings/TranscriptionCredentialVault.hpp"
#include "OrluneSpeech/Online/OnlineSpeechTranscriber.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The observable model of online transcription: the provider and its profile (one JSON profile
// stored per provider), whether a key is stored for the current configuration, the key-saving
// state, a typed but unsaved key, and the connection test. Keys live only in the vault; the
// transcribers built from configuration(), the vault and the transport read them on each use.
//
// Main thread only; make it with std::make_shared. Its asynchronous operations hold it weakly
// and end without effect once it is gone; its connection test is cancelled then. Answers that
// arrive after the provider, the credential account or the key changed are dropped.
class OnlineTranscriptionSettings final
    : public OnlineTranscriptionSettingsReading,
      public std::enable_shared_from_this<OnlineTranscriptionSettings> {
public:
    enum class Property {
        provider,
        endpoint,
        deployment,
        apiVersion,
        timeoutSeconds,
        apiKeyConfigured,
        isLoadingCredential,
        isSavingCredential,
        credentialError,
        hasUnsavedCredential,
        connection,
    };

    static constexpr std::string_view providerKey = "orlune.settings.transcription.provider";
    static constexpr std::string_view keySaveFailedMessage =
        "The key could not be saved. Unlock this device and try again.";

    // Reads the provider and its profile; writes nothing and reads no secret. `vaultExecutor`
    // runs the vault's strand (a thread pool in the application) and must outlive the vault.
    OnlineTranscriptionSettings(std::shared_ptr<SettingsStore> settings,
                                std::shared_ptr<SecureCredentialStore> credentials,
                                std::shared_ptr<HTTPTransport> transport, Executor& vaultExecutor);

    OnlineTranscriptionSettings(const OnlineTranscriptionSettings&) = delete;
    OnlineTranscriptionSettings& operator=(const OnlineTranscriptionSettings&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // --- OnlineTranscriptionSettingsReading ---------------------------------------------
    OnlineTranscriptionProvider provider() const override { return provider_; }
    // The five fields exactly as they stand.
    OnlineTranscriptionConfiguration configuration() const override;
    bool apiKeyConfigured() const override { return apiKeyConfigured_; }
    // The validation message, "Save or discard the entered key before testing", "Testing
    // connection...", "Configured · not connection-tested", "Add an API key", "Connected ·
    // silent audio accepted" or "Connection test failed".
    std::string connectionStatusText() const override;
    // The vault's answer for `configuration`.
    Task<std::string> apiKey(OnlineTranscriptionConfiguration configuration) const override;
    std::shared_ptr<HTTPTransport> httpTransport() const override { return transport_; }
    Subscription observeChanges(std::function<void()> observer) const override;

    // --- Editable state ------------------------------------------------------------------
    // A real change stores the provider, resets the test, drops the unsaved key and loads the
    // provider's profile.
    void setProvider(OnlineTranscriptionProvider provider);
    const std::string& endpoint() const { return endpoint_; }
    void setEndpoint(std::string endpoint);
    const std::string& deployment() const { return deployment_; }
    void setDeployment(std::string deployment);
    const std::string& apiVersion() const { return apiVersion_; }
    void setApiVersion(std::string apiVersion);
    double timeoutSeconds() const { return timeoutSeconds_; }
    void setTimeoutSeconds(double seconds);
    // Written by the key field; every set also resets the connection test.
    bool hasUnsavedCredential() const { return hasUnsavedCredential_; }
    void setHasUnsavedCredential(bool unsaved);

    bool isLoadingCredential() const { return isLoadingCredential_; }
    bool isSavingCredential() const { return isSavingCredential_; }
    const std::optional<std::string>& credentialError() const { return credentialError_; }

    // --- Derived ---------------------------------------------------------------------------
    std::optional<std::string> credentialAccount() const;
    bool isReady() const;
    bool canTestConnection() const;
    const std::optional<TranscriptionAPIConnectionTest::Result>& connectionResult() const;
    bool isTestingConnection() const;
    std::string providerDisplayName() const;

    // --- Operations ----------------------------------------------------------------------
    Task<void> refreshCredentialState();
    // False at once while another save runs; else the store's answer (false when the vault
    // refused the key, with its text in credentialError).
    Task<bool>
    saveAPIKey(std::optional<std::string> key,
               std::optional<OnlineTranscriptionConfiguration> configuration = std::nullopt);
    // Nothing while a key is being saved or an entered key is unsaved.
    Task<void> testConnection();
    void resetConnectionTest();
    // The whole-file online transcriber over the current configuration; its key lookup asks
    // the vault each time.
    std::shared_ptr<AudioTranscribing> makeAudioTranscriber() const;
    // The live online transcriber over such a whole-file transcriber; `secondaryAudioTap` (may
    // be null) and `dependencies` (the executor of its takes, its capture) as the transcriber
    // takes them.
    std::shared_ptr<OnlineSpeechTranscriber>
    makeSpeechTranscriber(std::shared_ptr<LiveAudioTap> secondaryAudioTap,
                          OnlineSpeechTranscriber::Dependencies dependencies) const;

    // The stored profile of `provider`, or its defaults.
    static OnlineTranscriptionConfiguration storedProfile(OnlineTranscriptionProvider provider,
                                                          const SettingsStore& settings);
    static OnlineTranscriptionConfiguration defaultProfile(OnlineTranscriptionProvider provider);
    // "orlune.settings.transcription.profiles." + raw value.
    static std::string profileKey(OnlineTranscriptionProvider provider);

    const std::shared_ptr<TranscriptionCredentialVault>& vault() const { return vault_; }
    const std::shared_ptr<TranscriptionConnectionController>& connection() const {
        return connection_;
    }

private:
    static Task<void> refresh(std::weak_ptr<OnlineTranscriptionSettings> weak);
    static Task<bool> save(std::weak_ptr<OnlineTranscriptionSettings> weak,
                           std::optional<std::string> key,
                           std::optional<OnlineTranscriptionConfiguration> configuration);

    void profileDidChange();

    std::shared_ptr<SettingsStore> settings_;
    std::shared_ptr<TranscriptionCredentialVault> vault_;
    std::shared_ptr<HTTPTransport> transport_;
    std::shared_ptr<TranscriptionConnectionController> connection_;
    Subscription connectionResultSubscription_;
    Subscription connectionTestingSubscription_;

    OnlineTranscriptionProvider provider_ = OnlineTranscriptionProvider::azureMAI;
    std::string endpoint_;
    std::string deployment_;
    std::string apiVersion_;
    double timeoutSeconds_ = 120;
    bool apiKeyConfigured_ = false;
    bool isLoadingCredential_ = false;
    bool isSavingCredential_ = false;
    std::optional<std::string> credentialError_;
    bool hasUnsavedCredential_ = false;

    bool restoring_ = false;
    int revision_ = 0;
    std::optional<std::string> credentialScope_;
    SettingsObservation<Property> observation_;
};

} // namespace orlune
