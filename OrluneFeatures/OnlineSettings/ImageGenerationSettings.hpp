#pragma once

#include "Cleanup/Images/ImageAPIConfiguration.hpp"
#include "Cleanup/Images/ImageProvider.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "OrluneFeatures/OnlineSettings/ImageCredentialVault.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettingsReading.hpp"
#include "OrluneFeatures/OnlineSettings/SettingsObservation.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The observable model of the online image provider for diagrams: on or off, the provider and
// its profile (one JSON profile per provider; the time-out is always 120 s), the stored key's
// state and at most one connection test, identified by a run id. Keys live only in the vault.
//
// Main thread only; make it with std::make_shared. Its asynchronous operations hold it weakly;
// its connection test is cancelled when it goes.
class ImageGenerationSettings final : public ImageGenerationSettingsReading,
                                      public std::enable_shared_from_this<ImageGenerationSettings> {
public:
    enum class Property {
        enabled,
        provider,
        endpoint,
        model,
        apiVersion,
        apiKeyConfigured,
        isLoadingCredential,
        isSavingCredential,
        credentialError,
        isTestingConnection,
        connectionTestText,
    };

    static constexpr double timeoutSeconds = 120;

    // Reads the switch, the provider and its profile; writes nothing and reads no secret.
    // `vaultExecutor` runs the vault's strand and must outlive it.
    ImageGenerationSettings(std::shared_ptr<SettingsStore> settings,
                            std::shared_ptr<SecureCredentialStore> credentials,
                            std::shared_ptr<HTTPTransport> transport, Executor& vaultExecutor);
    ~ImageGenerationSettings() override;

    ImageGenerationSettings(const ImageGenerationSettings&) = delete;
    ImageGenerationSettings& operator=(const ImageGenerationSettings&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // --- ImageGenerationSettingsReading --------------------------------------------------
    bool enabled() const override { return enabled_; }
    std::string statusSummary() const override;
    Subscription observeChanges(std::function<void()> observer) const override;
    TransformEngine<std::shared_ptr<ImageGenerating>> makeGenerator() const override;

    // --- Editable state ------------------------------------------------------------------
    // Every assignment stores it and resets the test.
    void setEnabled(bool enabled);
    ImageProvider provider() const { return provider_; }
    void setProvider(ImageProvider provider);
    const std::string& endpoint() const { return endpoint_; }
    void setEndpoint(std::string endpoint);
    const std::string& model() const { return model_; }
    void setModel(std::string model);
    const std::string& apiVersion() const { return apiVersion_; }
    void setApiVersion(std::string apiVersion);

    bool apiKeyConfigured() const { return apiKeyConfigured_; }
    bool isLoadingCredential() const { return isLoadingCredential_; }
    bool isSavingCredential() const { return isSavingCredential_; }
    const std::optional<std::string>& credentialError() const { return credentialError_; }
    bool isTestingConnection() const { return isTestingConnection_; }
    const std::optional<std::string>& connectionTestText() const { return connectionTestText_; }

    // --- Derived ---------------------------------------------------------------------------
    ImageAPIConfiguration configuration() const;
    std::optional<std::string> credentialAccount() const;
    std::string disclosure() const;
    bool canTestConnection() const;

    // --- Operations ----------------------------------------------------------------------
    Task<void> refreshCredentialState();
    Task<bool> saveAPIKey(std::optional<std::string> key,
                          std::optional<ImageAPIConfiguration> configuration = std::nullopt);
    // Starts a test, or cancels the running one ("Test cancelled.").
    Task<void> testConnection();
    void cancelConnectionTest();

    static ImageAPIConfiguration storedProfile(ImageProvider provider,
                                               const SettingsStore& settings);
    static ImageAPIConfiguration defaultProfile(ImageProvider provider);

    const std::shared_ptr<ImageCredentialVault>& vault() const { return vault_; }

private:
    static Task<void> refresh(std::weak_ptr<ImageGenerationSettings> weak);
    static Task<bool> save(std::weak_ptr<ImageGenerationSettings> weak,
                           std::optional<std::string> key,
                           std::optional<ImageAPIConfiguration> configuration);
    static Task<void> runTest(std::weak_ptr<ImageGenerationSettings> weak);

    void restoreProfile();
    void profileDidChange();
    void resetConnectionTest();

    std::shared_ptr<SettingsStore> settings_;
    std::shared_ptr<ImageCredentialVault> vault_;
    std::shared_ptr<HTTPTransport> transport_;

    bool enabled_ = false;
    ImageProvider provider_ = ImageProvider::azureOpenAI;
    std::string endpoint_;
    std::string model_;
    std::string apiVersion_;
    bool apiKeyConfigured_ = false;
    bool isLoadingCredential_ = false;
    bool isSavingCredential_ = false;
    std::optional<std::string> credentialError_;
    bool isTestingConnection_ = false;
    std::optional<std::string> connectionTestText_;

    bool restoring_ = false;
    int credentialRevision_ = 0;
    std::optional<std::string> scope_;
    Uuid connectionID_;
    std::optional<Handle<void>> connectionTask_;
    SettingsObservation<Property> observation_;
};

} // namespace orlune
