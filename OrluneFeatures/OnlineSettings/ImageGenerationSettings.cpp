#include "OrluneFeatures/OnlineSettings/ImageGenerationSettings.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Credentials/APIKeyText.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Net/OnlineEndpoint.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Transforms/TransformAvailability.hpp"
#include "OrluneFeatures/OnlineSettings/CredentialedImageGenerator.hpp"
#include "OrluneFeatures/OnlineSettings/StoredJsonProfile.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"

#include <exception>

namespace orlune {
namespace {

constexpr std::string_view testCancelledText = "Test cancelled.";

// The outcome of one test run: an image came back, or the error's text (none for Cancelled).
struct TestOutcome {
    bool connected = false;
    std::optional<std::string> failure;
    bool cancelled = false;
};

Task<void> testBody(CompletionSource<TestOutcome> sink, CredentialedImageGenerator generator) {
    TestOutcome outcome;
    try {
        (void)co_await generator.testConnection();
        outcome.connected = true;
    } catch (const Cancelled&) {
        outcome.cancelled = true;
    } catch (...) {
        outcome.failure = userFacingDescription(std::current_exception());
    }
    sink.resolve(std::move(outcome));
}

} // namespace

ImageGenerationSettings::ImageGenerationSettings(std::shared_ptr<SettingsStore> settings,
                                                 std::shared_ptr<SecureCredentialStore> credentials,
                                                 std::shared_ptr<HTTPTransport> transport,
                                                 Executor& vaultExecutor)
    : settings_(std::move(settings))
    , vault_(std::make_shared<ImageCredentialVault>(std::move(credentials), vaultExecutor))
    , transport_(std::move(transport))
    , connectionID_(Uuid::random()) {
    enabled_ = settings_->bool_(PreferenceKeys::imagesEnabled, false);
    std::optional<ImageProvider> provider;
    if (const auto stored = settings_->string(PreferenceKeys::imagesProvider)) {
        provider = fromRaw<ImageProvider>(*stored);
    }
    provider_ = provider.value_or(ImageProvider::azureOpenAI);
    const ImageAPIConfiguration profile = storedProfile(provider_, *settings_);
    endpoint_ = profile.endpoint;
    model_ = profile.model;
    apiVersion_ = profile.apiVersion;
    scope_ = configuration().credentialAccount();
}

ImageGenerationSettings::~ImageGenerationSettings() {
    if (connectionTask_) {
        connectionTask_->cancel();
    }
}

Subscription ImageGenerationSettings::observeChanges(std::function<void()> observer) const {
    return observation_.observeAny(std::move(observer));
}

// --- Profiles -------------------------------------------------------------------------------

ImageAPIConfiguration ImageGenerationSettings::defaultProfile(ImageProvider provider) {
    return ImageAPIConfiguration(provider, defaultEndpoint(provider), defaultModel(provider),
                                 ImageAPIConfiguration::defaultAPIVersion, timeoutSeconds);
}

ImageAPIConfiguration ImageGenerationSettings::storedProfile(ImageProvider provider,
                                                             const SettingsStore& settings) {
    const std::string key = PreferenceKeys::imageProfile(rawValue(provider));
    if (auto profile = storedJsonProfile<ImageAPIConfiguration>(settings, key, provider)) {
        return std::move(*profile);
    }
    return defaultProfile(provider);
}

// --- Editable state ------------------------------------------------------------------------

void ImageGenerationSettings::setEnabled(bool enabled) {
    observation_.assign(enabled_, enabled, Property::enabled);
    settings_->setBool(enabled, PreferenceKeys::imagesEnabled);
    resetConnectionTest();
}

void ImageGenerationSettings::setProvider(ImageProvider provider) {
    if (provider == provider_) {
        return;
    }
    provider_ = provider;
    observation_.notify(Property::provider);
    settings_->setString(std::string(rawValue(provider)), PreferenceKeys::imagesProvider);
    restoreProfile();
}

void ImageGenerationSettings::restoreProfile() {
    restoring_ = true;
    const ImageAPIConfiguration profile = storedProfile(provider_, *settings_);
    setEndpoint(profile.endpoint);
    setModel(profile.model);
    setApiVersion(profile.apiVersion);
    restoring_ = false;
    ++credentialRevision_;
    observation_.assign(apiKeyConfigured_, false, Property::apiKeyConfigured);
    observation_.assign(isLoadingCredential_, false, Property::isLoadingCredential);
    scope_ = credentialAccount();
    observation_.assign(credentialError_, std::optional<std::string>(), Property::credentialError);
    resetConnectionTest();
}

void ImageGenerationSettings::setEndpoint(std::string endpoint) {
    observation_.assign(endpoint_, std::move(endpoint), Property::endpoint);
    profileDidChange();
}

void ImageGenerationSettings::setModel(std::string model) {
    observation_.assign(model_, std::move(model), Property::model);
    profileDidChange();
}

void ImageGenerationSettings::setApiVersion(std::string apiVersion) {
    observation_.assign(apiVersion_, std::move(apiVersion), Property::apiVersion);
    profileDidChange();
}

void ImageGenerationSettings::profileDidChange() {
    if (restoring_) {
        return;
    }
    try {
        // Never as typed with a user name, password or query: they can carry the key.
        ImageAPIConfiguration stored = configuration();
        stored.endpoint = OnlineEndpoint::storedForm(stored.endpoint);
        settings_->setString(encodeJsonText(stored),
                             PreferenceKeys::imageProfile(rawValue(provider_)));
    } catch (const std::exception&) {
        // Only the write is skipped.
    }
    const std::optional<std::string> account = credentialAccount();
    if (account != scope_) {
        ++credentialRevision_;
        observation_.assign(apiKeyConfigured_, false, Property::apiKeyConfigured);
        observation_.assign(isLoadingCredential_, false, Property::isLoadingCredential);
    }
    scope_ = account;
    observation_.assign(credentialError_, std::optional<std::string>(), Property::credentialError);
    resetConnectionTest();
}

void ImageGenerationSettings::resetConnectionTest() {
    connectionID_ = Uuid::random();
    if (connectionTask_) {
        connectionTask_->cancel();
        connectionTask_.reset();
    }
    observation_.assign(isTestingConnection_, false, Property::isTestingConnection);
    observation_.assign(connectionTestText_, std::optional<std::string>(),
                        Property::connectionTestText);
}

// --- Derived -------------------------------------------------------------------------------

ImageAPIConfiguration ImageGenerationSettings::configuration() const {
    return ImageAPIConfiguration(provider_, endpoint_, model_, apiVersion_, timeoutSeconds);
}

std::optional<std::string> ImageGenerationSettings::credentialAccount() const {
    return configuration().credentialAccount();
}

std::string ImageGenerationSettings::disclosure() const {
    return "Diagram sends the text you are reshaping to " + std::string(displayName(provider_)) +
           ". Off until you turn it on.";
}

std::string ImageGenerationSettings::statusSummary() const {
    if (!enabled_) {
        return "Off";
    }
    if (auto problem = configuration().validationMessage()) {
        return *problem;
    }
    if (isLoadingCredential_) {
        return "Checking saved key…";
    }
    return apiKeyConfigured_ ? "On — ready" : "On — needs API key";
}

bool ImageGenerationSettings::canTestConnection() const {
    return enabled_ && !configuration().validationMessage() && apiKeyConfigured_ &&
           !isSavingCredential_;
}

TransformEngine<std::shared_ptr<ImageGenerating>> ImageGenerationSettings::makeGenerator() const {
    using Engine = TransformEngine<std::shared_ptr<ImageGenerating>>;
    if (!enabled_) {
        return Engine::unavailable(TransformAvailability::needsImageProvider(
            "Turn on Images for diagrams in Settings > Polish & Style."));
    }
    const ImageAPIConfiguration current = configuration();
    if (auto problem = current.validationMessage()) {
        return Engine::unavailable(TransformAvailability::needsImageProvider(
            *problem + " Go to Settings > Polish & Style."));
    }
    if (!apiKeyConfigured_) {
        return Engine::unavailable(TransformAvailability::needsImageProvider(
            "Save your " + std::string(displayName(provider_)) +
            " image API key in Settings > Polish & Style."));
    }
    return Engine::ready(std::make_shared<CredentialedImageGenerator>(current, vault_, transport_));
}

// --- Operations ----------------------------------------------------------------------------

Task<void> ImageGenerationSettings::refreshCredentialState() {
    return refresh(weak_from_this());
}

Task<void> ImageGenerationSettings::refresh(std::weak_ptr<ImageGenerationSettings> weak) {
    std::shared_ptr<ImageGenerationSettings> self = weak.lock();
    if (!self || self->isSavingCredential_) {
        co_return;
    }
    const int generation = ++self->credentialRevision_;
    const ImageAPIConfiguration configuration = self->configuration();
    const std::optional<std::string> account = configuration.credentialAccount();
    self->observation_.assign(self->isLoadingCredential_, account.has_value(),
                              Property::isLoadingCredential);
    const std::shared_ptr<ImageCredentialVault> vault = self->vault_;
    self.reset();
    const std::optional<std::string> key = co_await vault->apiKey(configuration);
    self = weak.lock();
    if (!self || self->credentialRevision_ != generation || self->credentialAccount() != account) {
        co_return;
    }
    self->observation_.assign(self->isLoadingCredential_, false, Property::isLoadingCredential);
    if (isCancelled()) {
        co_return;
    }
    self->observation_.assign(self->apiKeyConfigured_, key.has_value() && !key->empty(),
                              Property::apiKeyConfigured);
}

Task<bool> ImageGenerationSettings::saveAPIKey(std::optional<std::string> key,
                                               std::optional<ImageAPIConfiguration> configuration) {
    return save(weak_from_this(), std::move(key), std::move(configuration));
}

Task<bool> ImageGenerationSettings::save(std::weak_ptr<ImageGenerationSettings> weak,
                                         std::optional<std::string> key,
                                         std::optional<ImageAPIConfiguration> configuration) {
    std::shared_ptr<ImageGenerationSettings> self = weak.lock();
    if (!self || self->isSavingCredential_) {
        co_return false;
    }
    const ImageAPIConfiguration target = configuration.value_or(self->configuration());
    if (key) {
        key = text::trimmed(*key);
    }
    if (!target.credentialAccount()) {
        self->observation_.assign(
            self->credentialError_,
            std::optional<std::string>("Enter a valid HTTPS endpoint before saving a key."),
            Property::credentialError);
        co_return false;
    }
    if (key && APIKeyText::containsWhitespace(*key)) {
        self->observation_.assign(
            self->credentialError_,
            std::optional<std::string>("Remove spaces and line breaks from the API key."),
            Property::credentialError);
        co_return false;
    }
    const int generation = ++self->credentialRevision_;
    self->observation_.assign(self->isLoadingCredential_, false, Property::isLoadingCredential);
    self->observation_.assign(self->isSavingCredential_, true, Property::isSavingCredential);
    self->resetConnectionTest();
    if (key && key->empty()) {
        key.reset();
    }
    const bool stores = key.has_value();
    const std::shared_ptr<ImageCredentialVault> vault = self->vault_;
    self.reset();
    const bool saved = co_await vault->save(std::move(key), target);
    self = weak.lock();
    if (!self) {
        co_return saved;
    }
    self->observation_.assign(self->isSavingCredential_, false, Property::isSavingCredential);
    if (self->credentialRevision_ != generation ||
        target.credentialAccount() != self->credentialAccount()) {
        // Refreshes were skipped while the key was saved; read the key state of what is shown
        // now, so a stored key is not reported missing.
        spawn(currentExecutor(), refresh(weak));
        co_return saved;
    }
    if (saved) {
        self->observation_.assign(self->apiKeyConfigured_, stores, Property::apiKeyConfigured);
        self->observation_.assign(self->credentialError_, std::optional<std::string>(),
                                  Property::credentialError);
    } else {
        self->observation_.assign(
            self->credentialError_,
            std::optional<std::string>(
                "Could not save or clear the image API key. Unlock this device and try "
                "again."),
            Property::credentialError);
    }
    co_return saved;
}

void ImageGenerationSettings::cancelConnectionTest() {
    resetConnectionTest();
    observation_.assign(connectionTestText_,
                        std::optional<std::string>(std::string(testCancelledText)),
                        Property::connectionTestText);
}

Task<void> ImageGenerationSettings::testConnection() {
    return runTest(weak_from_this());
}

Task<void> ImageGenerationSettings::runTest(std::weak_ptr<ImageGenerationSettings> weak) {
    Uuid run;
    std::optional<Completion<TestOutcome>> outcome;
    {
        const std::shared_ptr<ImageGenerationSettings> self = weak.lock();
        if (!self) {
            co_return;
        }
        if (self->isTestingConnection_) {
            self->cancelConnectionTest();
            co_return;
        }
        if (!self->canTestConnection()) {
            self->observation_.assign(
                self->connectionTestText_,
                std::optional<std::string>(
                    "Turn on Images for diagrams and finish its endpoint, model and key "
                    "first."),
                Property::connectionTestText);
            co_return;
        }
        self->resetConnectionTest();
        run = self->connectionID_;
        CompletionSource<TestOutcome> sink;
        outcome.emplace(sink.completion());
        CredentialedImageGenerator generator(self->configuration(), self->vault_, self->transport_);
        self->connectionTask_ = spawn(currentExecutor(), testBody(sink, std::move(generator)));
        self->observation_.assign(self->isTestingConnection_, true, Property::isTestingConnection);
    }
    TestOutcome result;
    bool callerCancelled = false;
    try {
        result = co_await std::move(*outcome);
    } catch (const Cancelled&) {
        callerCancelled = true;
    } catch (const BrokenCompletion&) {
        result.cancelled = true;
    }
    const std::shared_ptr<ImageGenerationSettings> self = weak.lock();
    if (!self || self->connectionID_ != run) {
        co_return;
    }
    if (callerCancelled) {
        if (self->connectionTask_) {
            self->connectionTask_->cancel();
        }
        result.cancelled = true;
    }
    if (result.connected && !callerCancelled) {
        self->observation_.assign(
            self->connectionTestText_,
            std::optional<std::string>(
                "Connected — sample image generated. Provider fees may apply."),
            Property::connectionTestText);
    } else if (result.cancelled) {
        self->observation_.assign(self->connectionTestText_,
                                  std::optional<std::string>(std::string(testCancelledText)),
                                  Property::connectionTestText);
    } else if (result.failure) {
        self->observation_.assign(self->connectionTestText_,
                                  std::optional<std::string>(*result.failure),
                                  Property::connectionTestText);
    }
    self->observation_.assign(self->isTestingConnection_, false, Property::isTestingConnection);
    self->connectionTask_.reset();
}

} // namespace orlune
