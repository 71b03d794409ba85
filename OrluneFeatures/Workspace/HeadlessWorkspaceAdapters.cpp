#include "OrluneFeatures/Workspace/HeadlessWorkspaceAdapters.hpp"

#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "OrluneData/Account/AppleAccountClient.hpp"
#include "OrluneFeatures/Workspace/LocalRewriteModelAdapters.hpp"
#include "OrluneFeatures/Workspace/NoOnlineSettings.hpp"
#include "OrluneFeatures/Workspace/OnDeviceSpeechRuntime.hpp"
#include "OrluneSpeech/Engines/UnsupportedSpeechTranscriber.hpp"

#include <utility>

namespace orlune {

OrluneWorkspaceAdapters
HeadlessWorkspaceAdapters::make(std::shared_ptr<SettingsStore> settings,
                                OrluneWorkspaceAdapters::Platform platform) {
    LocalRewriteModelAdapters::Parts rewrite;
    rewrite.main = platform.main;
    rewrite.workers = platform.workers;
    Executor* const workers = platform.workers;
    if (!platform.streamingKit && settings && workers != nullptr) {
        platform.streamingKit = OnDeviceSpeechRuntime::kit(*settings, *workers);
    }
    return OrluneWorkspaceAdapters(
        [] { return NoOnlineSettings::make(); },
        [settings = std::move(settings), workers]() -> std::shared_ptr<AppleAccountServicing> {
            return std::make_shared<AppleAccountClient>(
                AppleAccountClient::defaultEndpoint(),
                std::make_shared<SecretServiceCredentialStore>(), settings,
                std::make_shared<PrivateHTTPTransport>(), *workers);
        },
        LocalRewriteModelAdapters::makeRewrite(rewrite),
        LocalRewriteModelAdapters::rewriteGenerator(),
        [] {
            return std::make_shared<UnsupportedSpeechTranscriber>(
                TranscriptionEngine::fake, "this device can't run on-device speech recognition.");
        },
        std::move(platform));
}

} // namespace orlune
