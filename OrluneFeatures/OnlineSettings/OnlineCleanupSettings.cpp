#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"

#include "Cleanup/Generative/OnlineRefiner.hpp"
#include "Cleanup/Prompts/CleanupPromptBuilder.hpp"
#include "Cleanup/Providers/AzureCredentialFileImporter.hpp"
#include "Cleanup/Transforms/OnlineTransformGenerator.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Utf16.hpp"
#include "OrluneFeatures/OnlineSettings/CredentialedPolishingGenerator.hpp"
#include "OrluneFeatures/Settings/PreferenceDefaults.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"

#include <algorithm>
#include <cmath>

namespace orlune {
namespace {

constexpr int stageOutputTokens = 1024;
constexpr int reshapeOutputTokens = 4096;
constexpr double reshapeTimeoutSeconds = 45;

using SaveOutcome = PolishingCredentialVault::SaveOutcome;

bool succeeded(SaveOutcome outcome) {
    return outcome == SaveOutcome::stored || outcome == SaveOutcome::removed;
}

} // namespace

OnlineCleanupSettings::OnlineCleanupSettings(std::shared_ptr<SettingsStore> settings,
                                             std::shared_ptr<SecureCredentialStore> credentials,
                                             std::shared_ptr<HTTPTransport> transport,
                                             Executor& vaultExecutor)
    : settings_(std::move(settings))
    , preferences_{settings_}
    , vault_(std::make_shared<PolishingCredentialVault>(std::move(credentials), settings_,
                                                        vaultExecutor))
    , transport_(std::move(transport))
    , connection_(std::make_shared<PolishingConnectionController>()) {
    connectionResultSubscription_ =
        connection_->observe(PolishingConnectionController::Property::result,
                             [this] { observation_.notify(Property::connection); });
    connectionTestingSubscription_ =
        connection_->observe(PolishingConnectionController::Property::isTesting,
                             [this] { observation_.notify(Property::connection); });

    const bool legacyEnabled = settings_->bool_(PreferenceKeys::onlineCleanupEnabled,
                                                PreferenceDefaults::onlineCleanupEnabled);
    const std::optional<std::string> storedMode = settings_->string(PreferenceKeys::polishingMode);
    std::optional<PolishingMode> mode;
    if (storedMode) {
        mode = fromRaw<PolishingMode>(*storedMode);
    }
    mode_ = mode.value_or(legacyEnabled ? PolishingMode::online : PolishingMode::onDevice);

    const std::optional<std::string> storedProvider =
        settings_->string(PreferenceKeys::polishingProvider);
    std::optional<PolishingProvider> provider;
    if (storedProvider) {
        provider = fromRaw<PolishingProvider>(*storedProvider);
    }
    provider_ = provider.value_or(PolishingProvider::azureOpenAI);

    const PolishingAPIConfiguration profile = preferences_.configuration(provider_);
    endpoint_ = profile.endpoint;
    deployment_ = profile.model;
    apiVersion_ = profile.apiVersion;
    timeoutSeconds_ = profile.timeoutSeconds;
    profileCredentialScope_ = profile.credentialAccount();
}

Subscription OnlineCleanupSettings::observeChanges(std::function<void()> observer) const {
    return observation_.observeAny(std::move(observer));
}

// --- Editable state ------------------------------------------------------------------------

void OnlineCleanupSettings::setMode(PolishingMode mode) {
    settings_->setString(std::string(rawValue(mode)), PreferenceKeys::polishingMode);
    settings_->setBool(mode == PolishingMode::online, PreferenceKeys::onlineCleanupEnabled);
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    observation_.notify(Property::mode);
    resetConnectionTest();
    if (onModeChange_) {
        onModeChange_(mode);
    }
}

void OnlineCleanupSettings::setOnModeChange(std::function<void(PolishingMode)> callback) {
    onModeChange_ = std::move(callback);
}

void OnlineCleanupSettings::setProvider(PolishingProvider provider) {
    if (provider == provider_) {
        return;
    }
    provider_ = provider;
    observation_.notify(Property::provider);
    settings_->setString(std::string(rawValue(provider)), PreferenceKeys::polishingProvider);
    restoreProfile();
}

void OnlineCleanupSettings::restoreProfile() {
    restoringProfile_ = true;
    const PolishingAPIConfiguration profile = preferences_.configuration(provider_);
    setEndpoint(profile.endpoint);
    setDeployment(profile.model);
    setApiVersion(profile.apiVersion);
    setTimeoutSeconds(profile.timeoutSeconds);
    restoringProfile_ = false;
    observation_.assign(apiKeyConfigured_, false, Property::apiKeyConfigured);
    profileCredentialScope_ = credentialAccount();
    observation_.assign(credentialError_, std::optional<std::string>(), Property::credentialError);
    observation_.assign(isLoadingCredential_, false, Property::isLoadingCredential);
    ++credentialRevision_;
    resetConnectionTest();
}

void OnlineCleanupSettings::setEndpoint(std::string endpoint) {
    observation_.assign(endpoint_, std::move(endpoint), Property::endpoint);
    profileDidChange();
}

void OnlineCleanupSettings::setDeployment(std::string deployment) {
    observation_.assign(deployment_, std::move(deployment), Property::deployment);
    profileDidChange();
}

void OnlineCleanupSettings::setApiVersion(std::string apiVersion) {
    observation_.assign(apiVersion_, std::move(apiVersion), Property::apiVersion);
    profileDidChange();
}

void OnlineCleanupSettings::setTimeoutSeconds(double seconds) {
    // Compared by bits, so that a not-a-number time-out counts as unchanged.
    if (!(timeoutSeconds_ == seconds || (std::isnan(timeoutSeconds_) && std::isnan(seconds)))) {
        timeoutSeconds_ = seconds;
        observation_.notify(Property::timeoutSeconds);
    }
    profileDidChange();
}

void OnlineCleanupSettings::profileDidChange() {
    if (restoringProfile_) {
        return;
    }
    preferences_.save(configuration());
    const std::optional<std::string> account = credentialAccount();
    if (account != profileCredentialScope_) {
        observation_.assign(apiKeyConfigured_, false, Property::apiKeyConfigured);
        ++credentialRevision_;
        observation_.assign(isLoadingCredential_, false, Property::isLoadingCredential);
    }
    profileCredentialScope_ = account;
    observation_.assign(credentialError_, std::optional<std::string>(), Property::credentialError);
    resetConnectionTest();
}

void OnlineCleanupSettings::resetConnectionTest() {
    connection_->reset();
}

// --- Derived -------------------------------------------------------------------------------

PolishingAPIConfiguration OnlineCleanupSettings::configuration() const {
    return PolishingAPIConfiguration(provider_, endpoint_, deployment_, apiVersion_,
                                     timeoutSeconds_);
}

std::optional<std::string> OnlineCleanupSettings::credentialAccount() const {
    return configuration().credentialAccount();
}

std::string OnlineCleanupSettings::providerDisplayName() const {
    return std::string(displayName(provider_));
}

bool OnlineCleanupSettings::usesCustomEndpoint() const {
    switch (provider_) {
    case PolishingProvider::azureOpenAI:
    case PolishingProvider::qwen:
    case PolishingProvider::ollama:
    case PolishingProvider::llamaCPP:
    case PolishingProvider::custom:
        return true;
    default:
        return false;
    }
}

std::string OnlineCleanupSettings::endpointPlaceholder() const {
    switch (provider_) {
    case PolishingProvider::azureOpenAI:
        return "https://your-resource.openai.azure.com";
    case PolishingProvider::qwen:
        return "Paste workspace endpoint";
    case PolishingProvider::custom:
        return "https://your-server.example.com/v1";
    default:
        return std::string(defaultEndpoint(provider_));
    }
}

std::string OnlineCleanupSettings::modelPlaceholder() const {
    switch (provider_) {
    case PolishingProvider::llamaCPP:
    case PolishingProvider::custom:
        return "Enter model ID";
    case PolishingProvider::azureOpenAI:
    case PolishingProvider::openAI:
        return "e.g. gpt-5";
    case PolishingProvider::gemini:
        return "e.g. gemini-2.5-pro";
    case PolishingProvider::anthropic:
        return "e.g. claude-sonnet-4-5";
    case PolishingProvider::openRouter:
        return "e.g. openai/gpt-5";
    case PolishingProvider::zAI:
        return "e.g. glm-4.6";
    case PolishingProvider::qwen:
        return "e.g. qwen-plus";
    case PolishingProvider::ollama:
        return "e.g. llama3.1";
    }
    return {};
}

std::optional<std::string> OnlineCleanupSettings::providerNote() const {
    switch (provider_) {
    case PolishingProvider::openRouter:
        return "OpenRouter routes requests to the model provider you choose. Both services' "
               "data policies apply.";
    case PolishingProvider::zAI:
        return "Use a general Z.ai API key, not a Coding Plan endpoint.";
    case PolishingProvider::qwen:
        return "Use your workspace endpoint ending in /compatible-mode/v1. Choose the region "
               "that matches your Alibaba Cloud key.";
    case PolishingProvider::ollama:
    case PolishingProvider::llamaCPP:
    case PolishingProvider::custom:
        return "Start your server and load a chat model first. Use localhost for this computer, "
               "or a private address on a trusted network. A local server may not need an API "
               "key.";
    default:
        return std::nullopt;
    }
}

std::optional<std::string> OnlineCleanupSettings::insecureConnectionWarning() const {
    const std::optional<URL> url = configuration().baseURL();
    if (url && url->components().scheme == "http") {
        return std::string(insecureConnectionText);
    }
    return std::nullopt;
}

std::string OnlineCleanupSettings::statusSummary() const {
    if (mode_ == PolishingMode::onDevice) {
        return "Off";
    }
    if (auto problem = configuration().validationMessage()) {
        return *problem;
    }
    if (isLoadingCredential_) {
        return "Checking saved key...";
    }
    if (isServer(provider_) || apiKeyConfigured_) {
        return "On - ready";
    }
    return "On - needs API key";
}

bool OnlineCleanupSettings::isReady() const {
    return mode_ == PolishingMode::online && !configuration().validationMessage() &&
           (isServer(provider_) || apiKeyConfigured_);
}

const std::optional<PolishingAPIConnectionTest::Result>&
OnlineCleanupSettings::connectionResult() const {
    return connection_->result();
}

bool OnlineCleanupSettings::isTestingConnection() const {
    return connection_->isTesting();
}

bool OnlineCleanupSettings::needsKeyButHasNone() const {
    // A hosted provider refuses a request without a key; the text would leave for nothing.
    return requiresAPIKey(provider_) && !apiKeyConfigured_ && !isLoadingCredential_;
}

std::shared_ptr<RefinementStage>
OnlineCleanupSettings::makeRewriteStage(const std::vector<CustomWord>& terms) const {
    if (mode_ != PolishingMode::online || needsKeyButHasNone()) {
        return nullptr;
    }
    const PolishingAPIConfiguration current = configuration();
    const double budget = std::isfinite(current.timeoutSeconds)
                              ? std::clamp(current.timeoutSeconds, 5.0, 120.0)
                              : defaultTimeoutSeconds(current.provider);
    auto generator = std::make_shared<CredentialedPolishingGenerator>(current, vault_, transport_,
                                                                      stageOutputTokens);
    return std::make_shared<OnlineRefiner>(std::move(generator), CleanupPromptBuilder(terms),
                                           Duration::fromSeconds(budget),
                                           polishEngine(current.provider));
}

std::shared_ptr<RewriteGenerating> OnlineCleanupSettings::makeTransformGenerator() const {
    if (mode_ != PolishingMode::online || needsKeyButHasNone()) {
        return nullptr;
    }
    PolishingAPIConfiguration current = configuration();
    current.timeoutSeconds = reshapeTimeoutSeconds;
    auto base = std::make_shared<CredentialedPolishingGenerator>(current, vault_, transport_,
                                                                 reshapeOutputTokens);
    return std::make_shared<OnlineTransformGenerator>(std::move(base));
}

// --- Operations ----------------------------------------------------------------------------

Task<void> OnlineCleanupSettings::refreshCredentialState() {
    return refresh(weak_from_this());
}

Task<void> OnlineCleanupSettings::refresh(std::weak_ptr<OnlineCleanupSettings> weak) {
    std::shared_ptr<OnlineCleanupSettings> self = weak.lock();
    if (!self) {
        co_return;
    }
    const int generation = ++self->credentialRevision_;
    const PolishingAPIConfiguration configuration = self->configuration();
    const std::optional<std::string> account = configuration.credentialAccount();
    if (!account) {
        self->observation_.assign(self->apiKeyConfigured_, false, Property::apiKeyConfigured);
        self->observation_.assign(self->isLoadingCredential_, false, Property::isLoadingCredential);
        co_return;
    }
    self->observation_.assign(self->isLoadingCredential_, true, Property::isLoadingCredential);
    const std::shared_ptr<PolishingCredentialVault> vault = self->vault_;
    self.reset();
    const std::optional<std::string> key = co_await vault->apiKey(configuration);
    self = weak.lock();
    if (!self || self->credentialRevision_ != generation) {
        co_return;
    }
    if (!isCancelled() && self->credentialAccount() == account) {
        self->observation_.assign(self->apiKeyConfigured_, key.has_value() && !key->empty(),
                                  Property::apiKeyConfigured);
    }
    self->observation_.assign(self->isLoadingCredential_, false, Property::isLoadingCredential);
}

Task<bool>
OnlineCleanupSettings::saveAPIKey(std::optional<std::string> key,
                                  std::optional<PolishingAPIConfiguration> configuration) {
    return save(weak_from_this(), std::move(key), std::move(configuration));
}

Task<bool> OnlineCleanupSettings::save(std::weak_ptr<OnlineCleanupSettings> weak,
                                       std::optional<std::string> key,
                                       std::optional<PolishingAPIConfiguration> configuration) {
    std::shared_ptr<OnlineCleanupSettings> self = weak.lock();
    if (!self || self->isSavingCredential_) {
        co_return false;
    }
    const PolishingAPIConfiguration target = configuration.value_or(self->configuration());
    ++self->credentialRevision_;
    self->observation_.assign(self->isLoadingCredential_, false, Property::isLoadingCredential);
    self->resetConnectionTest();
    self->observation_.assign(self->isSavingCredential_, true, Property::isSavingCredential);
    const std::shared_ptr<PolishingCredentialVault> vault = self->vault_;
    self.reset();
    const SaveOutcome outcome = co_await vault->save(std::move(key), target);
    self = weak.lock();
    if (!self) {
        co_return succeeded(outcome);
    }
    self->observation_.assign(self->isSavingCredential_, false, Property::isSavingCredential);
    if (target.credentialAccount() != self->credentialAccount()) {
        // The user moved to another account meanwhile: its key state is read again, so that a
        // key stored there (or here, should they come back) is not shown as missing.
        spawn(currentExecutor(), refresh(weak));
        co_return succeeded(outcome);
    }
    std::optional<std::string> error;
    switch (outcome) {
    case SaveOutcome::stored:
        self->observation_.assign(self->apiKeyConfigured_, true, Property::apiKeyConfigured);
        break;
    case SaveOutcome::removed:
        self->observation_.assign(self->apiKeyConfigured_, false, Property::apiKeyConfigured);
        break;
    case SaveOutcome::removedLegacyCopyRemains:
        self->observation_.assign(self->apiKeyConfigured_, false, Property::apiKeyConfigured);
        error = "The key is no longer used, but an old keyring copy could not be removed. "
                "Unlock this device and try again.";
        break;
    case SaveOutcome::missingAccount:
        error = "Enter a valid endpoint before saving a key.";
        break;
    case SaveOutcome::invalidKey:
        error = "Remove spaces and line breaks from the API key.";
        break;
    case SaveOutcome::storeFailed:
        error = "The key could not be saved. Unlock this device and try again.";
        break;
    }
    self->observation_.assign(self->credentialError_, std::move(error), Property::credentialError);
    co_return succeeded(outcome);
}

Task<void> OnlineCleanupSettings::testConnection() {
    // The controller's run holds the controller weakly; nothing here outlives this object.
    return connection_->run(configuration(), vault_, transport_);
}

Task<bool> OnlineCleanupSettings::importCredentials(std::string contents, std::string fileName) {
    return importFrom(weak_from_this(), std::move(contents), std::move(fileName));
}

Task<bool> OnlineCleanupSettings::importFrom(std::weak_ptr<OnlineCleanupSettings> weak,
                                             std::string contents, std::string fileName) {
    std::shared_ptr<OnlineCleanupSettings> self = weak.lock();
    if (!self) {
        co_return false;
    }
    std::optional<AzureOpenAIConfig> found;
    if (contents.size() <= maximumCredentialsFileBytes && text::isValidUtf8(contents)) {
        // A value the file does not plainly hold is taken for none of it.
        if (auto problem = AzureCredentialFileImporter::problem(contents)) {
            self->lastImportResult_ =
                ImportResult::refused(std::move(fileName), problem->line, std::move(problem->what));
            self->observation_.notify(Property::lastImportResult);
            co_return false;
        }
        found = AzureCredentialFileImporter::parse(contents, PreferenceDefaults::azureAPIVersion);
    }
    if (!found) {
        self->lastImportResult_ = ImportResult::notFound();
        self->observation_.notify(Property::lastImportResult);
        co_return false;
    }
    self->setProvider(PolishingProvider::azureOpenAI);
    self->setEndpoint(found->resourceEndpoint);
    self->setDeployment(found->deployment);
    self->setApiVersion(found->apiVersion);
    const PolishingAPIConfiguration imported = self->configuration();
    std::optional<std::string> key = found->apiKey;
    found.reset();
    self.reset();
    const bool saved = co_await save(weak, std::move(key), imported);
    self = weak.lock();
    if (!self) {
        co_return saved;
    }
    if (!saved) {
        self->lastImportResult_ = ImportResult::credentialNotSaved();
        self->observation_.notify(Property::lastImportResult);
        co_return false;
    }
    if (self->configuration() == imported) {
        const bool switched = self->mode_ != PolishingMode::online;
        self->setMode(PolishingMode::online);
        self->lastImportResult_ = ImportResult::imported(std::move(fileName), switched);
        self->observation_.notify(Property::lastImportResult);
        OrluneLog::cleanup().notice("Imported Azure settings and stored their credential");
    }
    co_return true;
}

} // namespace orlune
