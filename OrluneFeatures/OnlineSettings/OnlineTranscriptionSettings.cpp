#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Net/OnlineEndpoint.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneFeatures/OnlineSettings/StoredJsonProfile.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"

#include <cmath>
#include <exception>

namespace orlune {
namespace {

constexpr double defaultTimeout = 120;

Task<std::string> keyOf(std::shared_ptr<TranscriptionCredentialVault> vault,
                        OnlineTranscriptionConfiguration configuration) {
    co_return co_await vault->apiKey(std::move(configuration));
}

Task<void> ignoreProgress(OnlineTranscriptionProgress) {
    co_return;
}

Task<void> skipped() {
    co_return;
}

} // namespace

OnlineTranscriptionSettings::OnlineTranscriptionSettings(
    std::shared_ptr<SettingsStore> settings, std::shared_ptr<SecureCredentialStore> credentials,
    std::shared_ptr<HTTPTransport> transport, Executor& vaultExecutor)
    : settings_(std::move(settings))
    , vault_(std::make_shared<TranscriptionCredentialVault>(std::move(credentials), vaultExecutor))
    , transport_(std::move(transport))
    , connection_(std::make_shared<TranscriptionConnectionController>()) {
    connectionResultSubscription_ =
        connection_->observe(TranscriptionConnectionController::Property::result,
                             [this] { observation_.notify(Property::connection); });
    connectionTestingSubscription_ =
        connection_->observe(TranscriptionConnectionController::Property::isTesting,
                             [this] { observation_.notify(Property::connection); });
    provider_ = settings_->string(providerKey) == "openAICompatible"
                    ? OnlineTranscriptionProvider::openAICompatible
                    : OnlineTranscriptionProvider::azureMAI;
    const OnlineTranscriptionConfiguration profile = storedProfile(provider_, *settings_);
    endpoint_ = profile.endpoint;
    deployment_ = profile.deployment;
    apiVersion_ = profile.apiVersion;
    timeoutSeconds_ = profile.timeoutSeconds;
    credentialScope_ = profile.credentialAccountName();
}

Subscription OnlineTranscriptionSettings::observeChanges(std::function<void()> observer) const {
    return observation_.observeAny(std::move(observer));
}

// --- Profiles -------------------------------------------------------------------------------

std::string OnlineTranscriptionSettings::profileKey(OnlineTranscriptionProvider provider) {
    return "orlune.settings.transcription.profiles." + std::string(rawValue(provider));
}

OnlineTranscriptionConfiguration
OnlineTranscriptionSettings::defaultProfile(OnlineTranscriptionProvider provider) {
    std::string endpoint;
    if (provider == OnlineTranscriptionProvider::openAICompatible) {
        endpoint = "https://api.openai.com/v1";
    }
    return OnlineTranscriptionConfiguration(provider, std::move(endpoint), std::nullopt,
                                            std::nullopt, defaultTimeout);
}

OnlineTranscriptionConfiguration
OnlineTranscriptionSettings::storedProfile(OnlineTranscriptionProvider provider,
                                           const SettingsStore& settings) {
    if (auto profile = storedJsonProfile<OnlineTranscriptionConfiguration>(
            settings, profileKey(provider), provider)) {
        return std::move(*profile);
    }
    return defaultProfile(provider);
}

void OnlineTranscriptionSettings::setProvider(OnlineTranscriptionProvider provider) {
    if (provider == provider_) {
        return;
    }
    provider_ = provider;
    observation_.notify(Property::provider);
    settings_->setString(std::string(rawValue(provider)), providerKey);
    resetConnectionTest();
    observation_.assign(hasUnsavedCredential_, false, Property::hasUnsavedCredential);
    restoring_ = true;
    const OnlineTranscriptionConfiguration profile = storedProfile(provider, *settings_);
    setEndpoint(profile.endpoint);
    setDeployment(profile.deployment);
    setApiVersion(profile.apiVersion);
    setTimeoutSeconds(profile.timeoutSeconds);
    restoring_ = false;
    ++revision_;
    credentialScope_ = profile.credentialAccountName();
    observation_.assign(apiKeyConfigured_, false, Property::apiKeyConfigured);
    observation_.assign(isLoadingCredential_, false, Property::isLoadingCredential);
    observation_.assign(credentialError_, std::optional<std::string>(), Property::credentialError);
}

void OnlineTranscriptionSettings::setEndpoint(std::string endpoint) {
    observation_.assign(endpoint_, std::move(endpoint), Property::endpoint);
    profileDidChange();
}

void OnlineTranscriptionSettings::setDeployment(std::string deployment) {
    observation_.assign(deployment_, std::move(deployment), Property::deployment);
    profileDidChange();
}

void OnlineTranscriptionSettings::setApiVersion(std::string apiVersion) {
    observation_.assign(apiVersion_, std::move(apiVersion), Property::apiVersion);
    profileDidChange();
}

void OnlineTranscriptionSettings::setTimeoutSeconds(double seconds) {
    if (!(timeoutSeconds_ == seconds || (std::isnan(timeoutSeconds_) && std::isnan(seconds)))) {
        timeoutSeconds_ = seconds;
        observation_.notify(Property::timeoutSeconds);
    }
    profileDidChange();
}

void OnlineTranscriptionSettings::setHasUnsavedCredential(bool unsaved) {
    observation_.assign(hasUnsavedCredential_, unsaved, Property::hasUnsavedCredential);
    resetConnectionTest();
}

void OnlineTranscriptionSettings::profileDidChange() {
    if (restoring_) {
        return;
    }
    resetConnectionTest();
    try {
        // Never as typed with a user name, password or query: they can carry the key.
        OnlineTranscriptionConfiguration stored = configuration();
        stored.endpoint = OnlineEndpoint::storedForm(stored.endpoint);
        settings_->setString(encodeJsonText(stored), profileKey(provider_));
    } catch (const std::exception&) {
        // Nothing is stored; the key state below is still kept in step.
    }
    const std::optional<std::string> account = credentialAccount();
    if (account != credentialScope_) {
        ++revision_;
        observation_.assign(apiKeyConfigured_, false, Property::apiKeyConfigured);
        observation_.assign(isLoadingCredential_, false, Property::isLoadingCredential);
        observation_.assign(hasUnsavedCredential_, false, Property::hasUnsavedCredential);
    }
    credentialScope_ = account;
    observation_.assign(credentialError_, std::optional<std::string>(), Property::credentialError);
}

void OnlineTranscriptionSettings::resetConnectionTest() {
    connection_->reset();
}

// --- Derived -------------------------------------------------------------------------------

OnlineTranscriptionConfiguration OnlineTranscriptionSettings::configuration() const {
    return OnlineTranscriptionConfiguration(provider_, endpoint_, deployment_, apiVersion_,
                                            timeoutSeconds_);
}

std::optional<std::string> OnlineTranscriptionSettings::credentialAccount() const {
    return configuration().credentialAccountName();
}

bool OnlineTranscriptionSettings::isReady() const {
    return !configuration().validationMessage() && apiKeyConfigured_;
}

bool OnlineTranscriptionSettings::canTestConnection() const {
    return isReady() && !isLoadingCredential_ && !isSavingCredential_ && !hasUnsavedCredential_;
}

const std::optional<TranscriptionAPIConnectionTest::Result>&
OnlineTranscriptionSettings::connectionResult() const {
    return connection_->result();
}

bool OnlineTranscriptionSettings::isTestingConnection() const {
    return connection_->isTesting();
}

std::string OnlineTranscriptionSettings::providerDisplayName() const {
    return std::string(displayName(provider_));
}

std::string OnlineTranscriptionSettings::connectionStatusText() const {
    if (auto problem = configuration().validationMessage()) {
        return *problem;
    }
    if (hasUnsavedCredential_) {
        return "Save or discard the entered key before testing";
    }
    if (connection_->isTesting()) {
        return "Testing connection...";
    }
    const auto& result = connection_->result();
    if (!result) {
        return apiKeyConfigured_ ? "Configured · not connection-tested" : "Add an API key";
    }
    return result->isConnected() ? "Connected · silent audio accepted" : "Connection test failed";
}

Task<std::string>
OnlineTranscriptionSettings::apiKey(OnlineTranscriptionConfiguration configuration) const {
    return keyOf(vault_, std::move(configuration));
}

std::shared_ptr<AudioTranscribing> OnlineTranscriptionSettings::makeAudioTranscriber() const {
    const OnlineTranscriptionConfiguration current = configuration();
    OnlineAudioTranscriber::Credential credential = [vault = vault_, current] {
        return keyOf(vault, current);
    };
    return std::make_shared<OnlineAudioTranscriber>(current, std::move(credential), transport_,
                                                    &ignoreProgress);
}

std::shared_ptr<OnlineSpeechTranscriber> OnlineTranscriptionSettings::makeSpeechTranscriber(
    std::shared_ptr<LiveAudioTap> secondaryAudioTap,
    OnlineSpeechTranscriber::Dependencies dependencies) const {
    return OnlineSpeechTranscriber::make(makeAudioTranscriber(), std::move(secondaryAudioTap),
                                         std::move(dependencies));
}

// --- Operations ----------------------------------------------------------------------------

Task<void> OnlineTranscriptionSettings::refreshCredentialState() {
    return refresh(weak_from_this());
}

Task<void> OnlineTranscriptionSettings::refresh(std::weak_ptr<OnlineTranscriptionSettings> weak) {
    std::shared_ptr<OnlineTranscriptionSettings> self = weak.lock();
    if (!self) {
        co_return;
    }
    const int generation = ++self->revision_;
    const OnlineTranscriptionConfiguration configuration = self->configuration();
    self->observation_.assign(self->isLoadingCredential_, true, Property::isLoadingCredential);
    const std::shared_ptr<TranscriptionCredentialVault> vault = self->vault_;
    self.reset();
    std::optional<std::string> key;
    try {
        key = co_await vault->apiKey(configuration);
    } catch (const Cancelled&) {
        // Counts as no answer below.
    } catch (const std::exception&) {
        // Any failure counts as no key.
    }
    self = weak.lock();
    if (!self || self->revision_ != generation) {
        co_return;
    }
    self->observation_.assign(self->isLoadingCredential_, false, Property::isLoadingCredential);
    if (!isCancelled()) {
        self->observation_.assign(self->apiKeyConfigured_, key.has_value() && !key->empty(),
                                  Property::apiKeyConfigured);
    }
}

Task<bool> OnlineTranscriptionSettings::saveAPIKey(
    std::optional<std::string> key, std::optional<OnlineTranscriptionConfiguration> configuration) {
    return save(weak_from_this(), std::move(key), std::move(configuration));
}

Task<bool>
OnlineTranscriptionSettings::save(std::weak_ptr<OnlineTranscriptionSettings> weak,
                                  std::optional<std::string> key,
                                  std::optional<OnlineTranscriptionConfiguration> configuration) {
    std::shared_ptr<OnlineTranscriptionSettings> self = weak.lock();
    if (!self || self->isSavingCredential_) {
        co_return false;
    }
    const OnlineTranscriptionConfiguration target = configuration.value_or(self->configuration());
    self->resetConnectionTest();
    ++self->revision_;
    self->observation_.assign(self->isLoadingCredential_, false, Property::isLoadingCredential);
    self->observation_.assign(self->isSavingCredential_, true, Property::isSavingCredential);
    const bool storesKey = key.has_value() && !text::trimmed(*key).empty();
    const std::shared_ptr<TranscriptionCredentialVault> vault = self->vault_;
    self.reset();
    bool result = false;
    std::optional<std::string> refusal;
    try {
        result = co_await vault->save(std::move(key), target);
    } catch (const OnlineTranscriptionError& error) {
        refusal = error.userMessage();
    } catch (const std::exception&) {
        refusal = std::string();
    }
    self = weak.lock();
    if (!self) {
        co_return result;
    }
    self->observation_.assign(self->isSavingCredential_, false, Property::isSavingCredential);
    if (target.credentialAccountName() != self->credentialAccount()) {
        // Another account is shown now: read its key state again rather than leave it unknown.
        spawn(currentExecutor(), refresh(weak));
        co_return result;
    }
    if (refusal) {
        std::optional<std::string> text;
        if (!refusal->empty()) {
            text = std::move(*refusal);
        }
        self->observation_.assign(self->credentialError_, std::move(text),
                                  Property::credentialError);
    } else if (result) {
        self->observation_.assign(self->credentialError_, std::optional<std::string>(),
                                  Property::credentialError);
        self->observation_.assign(self->apiKeyConfigured_, storesKey, Property::apiKeyConfigured);
    } else {
        self->observation_.assign(self->credentialError_,
                                  std::optional<std::string>(std::string(keySaveFailedMessage)),
                                  Property::credentialError);
    }
    co_return result;
}

Task<void> OnlineTranscriptionSettings::testConnection() {
    if (isSavingCredential_ || hasUnsavedCredential_) {
        return skipped();
    }
    // The controller's test holds the controller weakly; nothing here outlives this object.
    return connection_->test(configuration(), vault_, transport_);
}

} // namespace orlune
