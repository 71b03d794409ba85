#include "OrluneFeatures/Workspace/OnlineSettingsAdapters.hpp"

#include "Core/Net/PrivateHTTPTransport.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettings.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"

#include <utility>

namespace orlune {

OrluneWorkspaceAdapters::OnlineSettings
OnlineSettingsAdapters::make(std::shared_ptr<SettingsStore> settings,
                             std::shared_ptr<SecureCredentialStore> credentials,
                             Executor& vaultExecutor) {
    auto cleanup = std::make_shared<OnlineCleanupSettings>(
        settings, credentials, std::make_shared<PrivateHTTPTransport>(), vaultExecutor);
    auto transcription = std::make_shared<OnlineTranscriptionSettings>(
        settings, credentials, std::make_shared<PrivateHTTPTransport>(), vaultExecutor);
    auto images = std::make_shared<ImageGenerationSettings>(
        std::move(settings), std::move(credentials), std::make_shared<PrivateHTTPTransport>(),
        vaultExecutor);
    OrluneWorkspaceAdapters::OnlineSettings online;
    online.refreshCleanupCredentials = [cleanup] { return cleanup->refreshCredentialState(); };
    online.refreshTranscriptionCredentials = [transcription] {
        return transcription->refreshCredentialState();
    };
    online.refreshImageCredentials = [images] { return images->refreshCredentialState(); };
    online.cleanup = std::move(cleanup);
    online.transcription = std::move(transcription);
    online.images = std::move(images);
    return online;
}

} // namespace orlune
