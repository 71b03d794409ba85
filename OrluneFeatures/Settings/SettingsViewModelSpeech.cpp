// The speech-engine side of the settings model: engine names and availability, model
// downloads with the metered-network confirmation, the Moonshine preparation and the
// whole-file transcribers.
#include "Core/Async/Cancellation.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "OrluneFeatures/Settings/ModelDownloadConsent.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneFeatures/Settings/SpeechEngineChoice.hpp"
#include "OrluneSpeech/Engines/UnavailableAudioTranscriber.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"

#include <exception>

namespace orlune {

namespace {

ModelDownloadConsent consentOver(const std::shared_ptr<SettingsStore>& settings) {
    return ModelDownloadConsent(settings, std::string(PreferenceKeys::consentedModelDownloads));
}

bool downloadsAModel(SpeechEngineKind engine) {
    return downloadBytes(engine).has_value();
}

} // namespace

std::vector<SpeechEngineKind> SettingsViewModel::supportedEngines() const {
    std::vector<SpeechEngineKind> engines;
    for (const SpeechEngineKind kind : allCases<SpeechEngineKind>()) {
        if (supports(kind, transcriptionLocale_) &&
            !(engineUnavailableReason_ && engineUnavailableReason_(kind))) {
            engines.push_back(kind);
        }
    }
    return engines;
}

std::vector<std::string> SettingsViewModel::unofferedEngines() const {
    std::vector<std::string> lines;
    if (!engineUnavailableReason_) {
        return lines;
    }
    for (const SpeechEngineKind kind : allCases<SpeechEngineKind>()) {
        if (!supports(kind, transcriptionLocale_)) {
            continue;
        }
        if (const auto reason = engineUnavailableReason_(kind)) {
            lines.push_back(std::string(displayName(kind)) + ": " + *reason);
        }
    }
    return lines;
}

std::optional<std::string> SettingsViewModel::engineFallbackNotice() const {
    // The stored engine stays until the user picks one; every pick stores what is shown.
    const SpeechEngineKind stored = SpeechEngineChoice::resolve(*settings_);
    if (stored == speechEngine_ || !engineUnavailableReason_ || !engineUnavailableReason_(stored)) {
        return std::nullopt;
    }
    return std::string(displayName(stored)) + " can't run on this computer; " + speechEngineName() +
           " is used instead.";
}

std::string SettingsViewModel::speechEngineName() const {
    if (speechEngine_ == SpeechEngineKind::online) {
        return std::string(displayName(onlineTranscription_->provider()));
    }
    return std::string(displayName(speechEngine_));
}

EngineAvailability SettingsViewModel::selectedEngineAvailability() const {
    if (speechEngine_ != SpeechEngineKind::online) {
        return localEngineAvailability_;
    }
    const OnlineTranscriptionSettingsReading& online = *onlineTranscription_;
    const bool usable = !online.configuration().validationMessage() && online.apiKeyConfigured();
    return EngineAvailability(
        SpeechEngineKind::online,
        usable ? ModelAvailability::Status::ready()
               : ModelAvailability::Status::unavailable(online.connectionStatusText()),
        std::nullopt);
}

void SettingsViewModel::applyEngineAvailability(EngineAvailability availability) {
    if (availability.engine == speechEngine_) {
        setLocalEngineAvailability(std::move(availability));
    }
}

bool SettingsViewModel::isOnUnmeteredNetwork() const {
    return !networkCost_ || !networkCost_->isExpensive();
}

bool SettingsViewModel::needsMeteredConfirmation() const {
    return !isOnUnmeteredNetwork() && downloadsAModel(speechEngine_) &&
           !consentOver(settings_).hasConsent(rawValue(speechEngine_));
}

void SettingsViewModel::requestModelDownload() {
    if (!onDownloadModel_) {
        return;
    }
    if (needsMeteredConfirmation()) {
        setMeteredDownloadPrompt(MeteredDownloadPrompt{
            speechEngine_, selectedEngineAvailability().availability.downloadSizeText});
        return;
    }
    startModelDownload();
}

void SettingsViewModel::startModelDownload() {
    if (!onDownloadModel_) {
        return;
    }
    const SpeechEngineKind engine = speechEngine_;
    setLocalEngineAvailability(EngineAvailability(
        engine, ModelAvailability::Status::downloading(std::nullopt), std::nullopt));
    if (const auto callback = onDownloadModel_) {
        callback(engine);
    }
}

void SettingsViewModel::confirmMeteredDownload() {
    setMeteredDownloadPrompt(std::nullopt);
    startModelDownload();
}

void SettingsViewModel::prepareMoonshine(std::shared_ptr<MoonshineModelPreparing> manager,
                                         bool consented) {
    std::optional<Handle<void>> previous = moonshineProvisionTask_;
    moonshineProvisionGeneration_ = Uuid::random();
    const Uuid generation = moonshineProvisionGeneration_;
    if (previous) {
        previous->cancel();
    }
    const std::string moonshine(rawValue(SpeechEngineKind::moonshine));
    ModelDownloadConsent consent = consentOver(settings_);
    MoonshineModelPreparing::PrepareOptions options;
    options.userInitiated = consented;
    if (consented) {
        consent.record(moonshine);
        options.allowDownload = true;
    } else {
        // Only a model the user agreed to download before, and never over a metered network.
        const auto decision = consent.unattendedDecision(
            moonshine,
            UnattendedDownloadPolicy::Conditions{.networkIsExpensive = !isOnUnmeteredNetwork()});
        options.allowDownload = decision && decision->isStart();
    }
    moonshineProvisionTask_ =
        spawn(mainExecutor(), runMoonshinePreparation(std::move(previous), weak_from_this(),
                                                      std::move(manager), options, generation));
}

void SettingsViewModel::cancelMoonshinePreparation() {
    moonshineProvisionGeneration_ = Uuid::random();
    if (moonshineProvisionTask_) {
        moonshineProvisionTask_->cancel();
    }
}

Task<void> SettingsViewModel::runMoonshinePreparation(
    std::optional<Handle<void>> previous, std::weak_ptr<SettingsViewModel> weak,
    std::shared_ptr<MoonshineModelPreparing> manager,
    MoonshineModelPreparing::PrepareOptions options, Uuid generation) {
    if (previous) {
        try {
            co_await *previous;
        } catch (...) {
            // How the earlier preparation ended is its own business.
        }
    }
    if (isCancelled()) {
        co_return;
    }
    std::optional<std::string> failure;
    Executor* main = nullptr;
    {
        // Not held across the preparation, which may download for minutes: a model released
        // meanwhile is gone, and what the preparation reports after that is dropped.
        const std::shared_ptr<SettingsViewModel> self = weak.lock();
        if (!self) {
            co_return;
        }
        main = &self->mainExecutor();
    }
    const std::optional<std::string> sizeText = manager->downloadSizeText();
    MoonshineModelPreparing::StatusHandler onStatus = [weak, generation, main,
                                                       sizeText](ModelAvailability::Status status) {
        main->post([weak, generation, status, sizeText] {
            if (const auto model = weak.lock()) {
                model->applyMoonshineStatus(generation, status, sizeText);
            }
        });
    };
    try {
        co_await manager->prepare(options, std::move(onStatus));
    } catch (const Cancelled&) {
        co_return;
    } catch (...) {
        failure = userFacingDescription(std::current_exception());
    }
    if (!failure) {
        co_return;
    }
    if (const auto self = weak.lock()) {
        self->applyMoonshineFailure(generation, *failure, sizeText);
    }
}

void SettingsViewModel::applyMoonshineStatus(const Uuid& generation,
                                             const ModelAvailability::Status& status,
                                             const std::optional<std::string>& sizeText) {
    if (generation != moonshineProvisionGeneration_ ||
        speechEngine_ != SpeechEngineKind::moonshine) {
        return;
    }
    const bool ready = status.kind() == ModelAvailability::Status::Kind::ready;
    setLocalEngineAvailability(
        EngineAvailability(SpeechEngineKind::moonshine, status, ready ? std::nullopt : sizeText));
}

void SettingsViewModel::applyMoonshineFailure(const Uuid& generation, const std::string& reason,
                                              const std::optional<std::string>& sizeText) {
    if (generation != moonshineProvisionGeneration_) {
        return;
    }
    if (speechEngine_ == SpeechEngineKind::moonshine) {
        setLocalEngineAvailability(EngineAvailability(
            SpeechEngineKind::moonshine, ModelAvailability::Status::failed(reason), sizeText));
    }
    OrluneLog::models().error("Moonshine preparation failed: " + reason);
}

std::shared_ptr<AudioTranscribing> SettingsViewModel::makeAudioTranscriber() const {
    if (speechEngine_ == SpeechEngineKind::online) {
        if (!makeOnlineAudioTranscriber_) {
            return std::make_shared<UnavailableAudioTranscriber>(TranscriptionEngine::onlineAPI);
        }
        const OnlineTranscriptionConfiguration configuration =
            onlineTranscription_->configuration();
        std::shared_ptr<const OnlineTranscriptionSettingsReading> online = onlineTranscription_;
        CredentialSource apiKey = [online, configuration] { return online->apiKey(configuration); };
        return makeOnlineAudioTranscriber_(configuration, std::move(apiKey),
                                           onlineTranscription_->httpTransport());
    }
    if (offlineAudioTranscriber_) {
        return offlineAudioTranscriber_(speechEngine_);
    }
    if (speechEngine_ == SpeechEngineKind::appleSpeechAnalyzer) {
        return std::make_shared<SystemAudioFileTranscriber>(
            systemSpeech_ ? systemSpeech_ : PocketSphinxRuntime::debian());
    }
    return std::make_shared<UnavailableAudioTranscriber>(transcriptionEngine(speechEngine_));
}

EngineAvailability SettingsViewModel::defaultAvailabilityProvider(SpeechEngineKind engine) {
    return EngineAvailability(engine, ModelAvailability::Status::ready(), std::nullopt);
}

} // namespace orlune
