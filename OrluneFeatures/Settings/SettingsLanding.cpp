#include "OrluneFeatures/Settings/SettingsLanding.hpp"

namespace orlune {

bool SettingsLanding::isTestRow(Anchor anchor) {
    return anchor == Anchor::apiSpeechTest || anchor == Anchor::apiPolishingTest ||
           anchor == Anchor::imagesTest;
}

std::optional<SettingsLanding> SettingsLanding::requested(const Request& request) {
    const auto has = [&request](std::string_view flag) {
        return request.contains && request.contains(flag);
    };
    if (!has("captureStore")) {
        return std::nullopt;
    }
    if (request.settingsGroup) {
        return SettingsLanding{*request.settingsGroup, std::nullopt};
    }
    if (request.namesAccountState) {
        return SettingsLanding{SettingsDestination::account, std::nullopt};
    }
    if (has("imageControls")) {
        return SettingsLanding{SettingsDestination::polishing, Anchor::imagesTest};
    }
    if (request.namesSpeechProvider) {
        return SettingsLanding{SettingsDestination::dictation, request.namesTranscriptionConnection
                                                                   ? Anchor::apiSpeechTest
                                                                   : Anchor::apiSpeech};
    }
    if (request.namesPolishingProvider) {
        return SettingsLanding{SettingsDestination::polishing, has("APIControls")
                                                                   ? Anchor::apiPolishingTest
                                                                   : Anchor::apiPolishing};
    }
    if (has("parakeetDownloading") || has("engineNotDownloaded")) {
        return SettingsLanding{SettingsDestination::dictation, std::nullopt};
    }
    if (has("rewriteDownloading")) {
        return SettingsLanding{SettingsDestination::polishing, std::nullopt};
    }
    return std::nullopt;
}

} // namespace orlune
