#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Cleanup/Providers/PolishingProvider.hpp"
#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "Core/Transcription/PolishingMode.hpp"
#include "OrluneFeatures/OnlineSettings/CredentialsFile.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettingsReading.hpp"
#include "OrluneFeatures/OnlineSettings/PolishingConnectionController.hpp"
#include "OrluneFeatures/OnlineSettings/PolishingCredentialVault.hpp"
#include "OrluneFeatures/OnlineSettings/PolishingProviderPreferences.hpp"
#include "OrluneFeatures/OnlineSettings/SettingsObservation.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The observable model of polishing through an online chat-completion provider: the mode
// (on device or online), the provider and its profile (one stored per provider), whether a key
// is stored for the current configuration, and the key-saving, import and connection-test
// state. Keys never stay here: the vault holds them under the configuration's credential
// account and the generators handed out read them on every request.
//
// Main thread only; make it with std::make_shared. Its asynchronous operations hold it weakly:
// once it is gone they end without touching anything, and its connection test is cancelled.
// Every profile edit is stored at once; answers that arrive after the provider, the credential
// account or the key changed are dropped (credentialRevision and the account checks).
class OnlineCleanupSettings final : public OnlineCleanupSettingsReading,
                                    public std::enable_shared_from_this<OnlineCleanupSettings> {
public:
    enum class Property {
        mode,
        provider,
        endpoint,
        deployment,
        apiVersion,
        timeoutSeconds,
        apiKeyConfigured,
        isLoadingCredential,
        isSavingCredential,
        credentialError,
        lastImportResult,
        connection,
    };

    // The outcome of the last credentials import.
    class ImportResult {
    public:
        enum class Kind { imported, notFound, credentialNotSaved, refused };
        // `switchedPolishingOnline`: the import turned polishing from on device to online, which
        // the import row says.
        static ImportResult imported(std::string fileName, bool switchedPolishingOnline) {
            return ImportResult(Kind::imported, std::move(fileName), switchedPolishingOnline);
        }
        static ImportResult notFound() { return ImportResult(Kind::notFound, {}, false); }
        static ImportResult credentialNotSaved() {
            return ImportResult(Kind::credentialNotSaved, {}, false);
        }
        // A file whose line for a value the import reads is not plainly one value: nothing of
        // it was taken (AzureCredentialFileImporter::problem).
        static ImportResult refused(std::string fileName, std::size_t line, std::string problem) {
            ImportResult result(Kind::refused, std::move(fileName), false);
            result.line_ = line;
            result.problem_ = std::move(problem);
            return result;
        }
        Kind kind() const { return kind_; }
        // Empty unless imported or refused.
        const std::string& fileName() const { return fileName_; }
        bool switchedPolishingOnline() const { return switchedPolishingOnline_; }
        // For a refusal: the line (from 1) and what is wrong with it.
        std::size_t line() const { return line_; }
        const std::string& problem() const { return problem_; }
        bool operator==(const ImportResult&) const = default;

    private:
        ImportResult(Kind kind, std::string fileName, bool switchedPolishingOnline)
            : kind_(kind)
            , fileName_(std::move(fileName))
            , switchedPolishingOnline_(switchedPolishingOnline) {}
        Kind kind_;
        std::string fileName_;
        bool switchedPolishingOnline_;
        std::size_t line_ = 0;
        std::string problem_;
    };

    static constexpr std::string_view disclosure =
        "Sends text, including expanded snippets, plus dictionary and style instructions "
        "directly to this endpoint. Audio stays on your device.";
    static constexpr std::string_view insecureConnectionText =
        PolishingAPIConfiguration::insecureConnectionWarning;

    // The largest credentials file the import reads.
    static constexpr std::size_t maximumCredentialsFileBytes = CredentialsFile::maximumBytes;

    // Reads mode, provider and the provider's profile; writes nothing but the vault's scope
    // record and reads no secret (apiKeyConfigured stays false until refreshCredentialState).
    // `vaultExecutor` runs the vault's strand (a thread pool in the application) and must
    // outlive the vault.
    OnlineCleanupSettings(std::shared_ptr<SettingsStore> settings,
                          std::shared_ptr<SecureCredentialStore> credentials,
                          std::shared_ptr<HTTPTransport> transport, Executor& vaultExecutor);

    OnlineCleanupSettings(const OnlineCleanupSettings&) = delete;
    OnlineCleanupSettings& operator=(const OnlineCleanupSettings&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // --- OnlineCleanupSettingsReading ---------------------------------------------------
    PolishingMode mode() const override { return mode_; }
    std::string providerDisplayName() const override;
    bool isReady() const override;
    Subscription observeChanges(std::function<void()> observer) const override;
    PolishingProvider provider() const override { return provider_; }
    bool apiKeyConfigured() const override { return apiKeyConfigured_; }
    bool isLoadingCredential() const override { return isLoadingCredential_; }
    // None unless online, and none for a provider that needs a key while none is stored (or
    // being looked up). Else an OnlineTransformGenerator over a credentialed generator of the
    // current configuration with a 45 s time-out and 4,096 output tokens.
    std::shared_ptr<RewriteGenerating> makeTransformGenerator() const override;
    // None under the same rules; else the "llm" OnlineRefiner over a credentialed generator of
    // the current configuration (1,024 output tokens), a prompt builder of `terms` and the
    // configuration's time-out held to 5...120 s (the provider's default when not finite).
    std::shared_ptr<RefinementStage>
    makeRewriteStage(const std::vector<CustomWord>& terms) const override;

    // --- Editable state (every setter stores at once) -----------------------------------
    // Every set writes both mode keys; a real change resets the test and calls onModeChange.
    void setMode(PolishingMode mode);
    // A real change stores the provider and loads its profile; the key state reads false until
    // the next refresh.
    void setProvider(PolishingProvider provider);
    const std::string& endpoint() const { return endpoint_; }
    void setEndpoint(std::string endpoint);
    const std::string& deployment() const { return deployment_; }
    void setDeployment(std::string deployment);
    const std::string& apiVersion() const { return apiVersion_; }
    void setApiVersion(std::string apiVersion);
    double timeoutSeconds() const { return timeoutSeconds_; }
    void setTimeoutSeconds(double seconds);
    void setOnModeChange(std::function<void(PolishingMode)> callback);

    bool isSavingCredential() const { return isSavingCredential_; }
    const std::optional<std::string>& credentialError() const { return credentialError_; }
    const std::optional<ImportResult>& lastImportResult() const { return lastImportResult_; }

    // --- Derived ---------------------------------------------------------------------------
    PolishingAPIConfiguration configuration() const;
    std::optional<std::string> credentialAccount() const;
    bool usesCustomEndpoint() const;
    std::string endpointPlaceholder() const;
    std::string modelPlaceholder() const;
    std::optional<std::string> providerNote() const;
    // The plain-http warning; such a configuration is still saved and used, and the transport
    // sends its requests only to a loopback or private-range peer.
    std::optional<std::string> insecureConnectionWarning() const;
    // "Off", the validation message, "Checking saved key...", "On - ready" or
    // "On - needs API key".
    std::string statusSummary() const;
    const std::optional<PolishingAPIConnectionTest::Result>& connectionResult() const;
    bool isTestingConnection() const;

    // --- Operations ----------------------------------------------------------------------
    // Re-reads whether the vault holds a key for the current configuration.
    Task<void> refreshCredentialState();
    // Stores (or removes, for none or a blank key) the key of `configuration` (the current one
    // when absent). False at once while another save runs. True for stored or removed.
    Task<bool> saveAPIKey(std::optional<std::string> key,
                          std::optional<PolishingAPIConfiguration> configuration = std::nullopt);
    // One connection test of the current configuration.
    Task<void> testConnection();
    // Fills Azure OpenAI settings from an environment-style file's text (CredentialsFile reads
    // it; a longer or non-UTF-8 text counts as not found) and stores its key. On success polishing
    // is switched online and the result says so; true when the key was stored.
    Task<bool> importCredentials(std::string contents, std::string fileName);

    const std::shared_ptr<PolishingCredentialVault>& vault() const { return vault_; }
    const std::shared_ptr<HTTPTransport>& transport() const { return transport_; }
    const std::shared_ptr<PolishingConnectionController>& connection() const { return connection_; }

private:
    static Task<void> refresh(std::weak_ptr<OnlineCleanupSettings> weak);
    static Task<bool> save(std::weak_ptr<OnlineCleanupSettings> weak,
                           std::optional<std::string> key,
                           std::optional<PolishingAPIConfiguration> configuration);
    static Task<bool> importFrom(std::weak_ptr<OnlineCleanupSettings> weak, std::string contents,
                                 std::string fileName);

    void restoreProfile();
    void profileDidChange();
    void resetConnectionTest();
    bool needsKeyButHasNone() const;

    std::shared_ptr<SettingsStore> settings_;
    PolishingProviderPreferences preferences_;
    std::shared_ptr<PolishingCredentialVault> vault_;
    std::shared_ptr<HTTPTransport> transport_;
    std::shared_ptr<PolishingConnectionController> connection_;
    Subscription connectionResultSubscription_;
    Subscription connectionTestingSubscription_;

    PolishingMode mode_ = PolishingMode::onDevice;
    PolishingProvider provider_ = PolishingProvider::azureOpenAI;
    std::string endpoint_;
    std::string deployment_;
    std::string apiVersion_;
    double timeoutSeconds_ = 0;
    bool apiKeyConfigured_ = false;
    bool isLoadingCredential_ = false;
    bool isSavingCredential_ = false;
    std::optional<std::string> credentialError_;
    std::optional<ImportResult> lastImportResult_;

    std::function<void(PolishingMode)> onModeChange_;
    bool restoringProfile_ = false;
    int credentialRevision_ = 0;
    std::optional<std::string> profileCredentialScope_;
    SettingsObservation<Property> observation_;
};

} // namespace orlune
