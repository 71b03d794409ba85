// The polishing side of the settings model: which on-device path serves a polish, the texts
// that describe polishing, and the rewrite model's download and status.
#include "Core/Records/PolishEngine.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"

namespace orlune {

namespace {

using StatusKind = ModelAvailability::Status::Kind;

} // namespace

bool SettingsViewModel::usesLocalRewriteModel() const {
    return onlineCleanup_->mode() == PolishingMode::onDevice && !appleIntelligenceAvailable_ &&
           systemModelCleanup_ && rewriteModelStatus_.isReady() && rewriteModelLoaded_;
}

std::string SettingsViewModel::polishingStatus() const {
    if (onlineCleanup_->mode() == PolishingMode::online) {
        return onlineCleanup_->isReady() ? "On - " + onlineCleanup_->providerDisplayName()
                                         : "On - API needs setup";
    }
    if (!systemModelCleanup_) {
        return "Off";
    }
    if (appleIntelligenceAvailable_ || usesLocalRewriteModel()) {
        return "On";
    }
    switch (rewriteModelStatus_.status().kind()) {
    case StatusKind::downloading:
    case StatusKind::loading:
        return "On \u00B7 model preparing";
    case StatusKind::failed:
    case StatusKind::notDownloaded:
        return "On \u00B7 model not ready";
    case StatusKind::needsRepair:
        return "On \u00B7 model needs repair";
    case StatusKind::unavailable:
        return "On \u00B7 unavailable on this device";
    case StatusKind::ready:
        return "On \u00B7 finishing load";
    }
    return "On";
}

std::string SettingsViewModel::polishingEngineName() const {
    if (onlineCleanup_->mode() == PolishingMode::online) {
        const std::string provider = onlineCleanup_->providerDisplayName();
        return onlineCleanup_->isReady() ? provider : provider + " - setup required";
    }
    if (systemModelCleanup_ && appleIntelligenceAvailable_) {
        return std::string(displayName(PolishEngine::appleIntelligence));
    }
    if (systemModelCleanup_ && usesLocalRewriteModel()) {
        return RewriteModel::displayNameFor(rewriteModelRepoID_);
    }
    return "Basic (on-device)";
}

std::string SettingsViewModel::rewriteModelName() const {
    return RewriteModel::option(rewriteModelRepoID_).name;
}

std::string SettingsViewModel::rewriteModelDetail() const {
    return RewriteModel::downloadHint(rewriteModelRepoID_);
}

std::string SettingsViewModel::onDevicePolishingDetail() const {
    return "Polish on-device with " + rewriteModelName();
}

std::string SettingsViewModel::dataFlowSummary() const {
    const bool onlineSpeech = speechEngine_ == SpeechEngineKind::online;
    const bool onlinePolish = onlineCleanup_->mode() == PolishingMode::online;
    if (onlineSpeech) {
        return onlinePolish
                   ? "Audio and polishing text go to your selected APIs"
                   : "Audio goes to your selected speech API \u00B7 polishing stays on-device";
    }
    return onlinePolish ? "On-device, except API polish" : "On-device";
}

std::string SettingsViewModel::selectedRewriteModelDisplayName() const {
    // The default model keeps the name its status is reported under from the start.
    if (rewriteModelRepoID_ == RewriteModel::primaryRepoID) {
        return std::string(RewriteModel::displayName);
    }
    return RewriteModel::displayNameFor(rewriteModelRepoID_);
}

void SettingsViewModel::downloadRewriteModel() {
    if (!onDownloadRewriteModel_) {
        return;
    }
    // Named for the model that is downloaded, which need not be the default one.
    setRewriteModelStatus(RewriteModelStatus(selectedRewriteModelDisplayName(),
                                             ModelAvailability::Status::downloading(std::nullopt)));
    if (const auto callback = onDownloadRewriteModel_) {
        callback();
    }
}

void SettingsViewModel::applyRewriteModelStatus(RewriteModelStatus status) {
    const bool ready = status.isReady();
    setRewriteModelStatus(std::move(status));
    if (!ready) {
        setRewriteModelLoaded(false);
    }
}

} // namespace orlune
