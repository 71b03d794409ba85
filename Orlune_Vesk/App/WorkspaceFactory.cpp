#include "Orlune_Vesk/App/WorkspaceFactory.hpp"

#include "Core/Audio/PreferredAudioInput.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Net/NetworkMonitorCost.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneData/Account/AppleAccountClient.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneFeatures/Workspace/LocalRewriteModelAdapters.hpp"
#include "OrluneFeatures/Workspace/LogindBackgroundActivity.hpp"
#include "OrluneFeatures/Workspace/OnDeviceSpeechRuntime.hpp"
#include "OrluneFeatures/Workspace/OnlineSettingsAdapters.hpp"
#include "OrluneFeatures/Workspace/RecordingsRelocation.hpp"
#include "OrluneFeatures/Workspace/WorkspaceLibrary.hpp"
#include "OrluneSpeech/Engines/UnsupportedSpeechTranscriber.hpp"
#include "Orlune_Vesk/Audio/PulseAudioInputEnumerator.hpp"

#include <stdexcept>
#include <string>

namespace orlune {

std::shared_ptr<SettingsStore> WorkspaceFactory::openSettingsStore() {
    try {
        return std::make_shared<JsonFileSettingsStore>(JsonFileSettingsStore::defaultPath());
    } catch (const std::exception& error) {
        OrluneLog::category("persistence")
            .error(std::string("settings unreadable, using defaults: ") + error.what());
        return std::make_shared<InMemorySettingsStore>();
    }
}

PersistenceBootstrap WorkspaceFactory::bootstrapDictationStore(const Options& options) {
    if (options.workers == nullptr) {
        throw std::invalid_argument("WorkspaceFactory: no workers");
    }
    return WorkspaceLibrary::open(options.cloudSync, *options.workers, options.applicationSupport);
}

OrluneWorkspaceAdapters
WorkspaceFactory::makeAdapters(const Options& options,
                               std::shared_ptr<SettingsStore> settingsStore) {
    Executor* main = options.main != nullptr ? options.main : &Executor::main();
    Executor* workers = options.workers;
    const BackgroundActivity background = LogindBackgroundActivity::make();

    OrluneWorkspaceAdapters::Platform platform;
    platform.main = main;
    platform.workers = workers;
    platform.streamingKit = OnDeviceSpeechRuntime::kit(*settingsStore, *workers);
    LocalRewriteModelAdapters::Parts rewrite;
    rewrite.main = main;
    rewrite.workers = workers;
    rewrite.background = background;

    OrluneWorkspaceAdapters adapters(
        // The three online settings share one credential store; each has its own transport.
        [settingsStore, workers] {
            return OnlineSettingsAdapters::make(
                settingsStore, std::make_shared<SecretServiceCredentialStore>(), *workers);
        },
        // The account keeps a credential store of its own, for the same service.
        [settingsStore, workers]() -> std::shared_ptr<AppleAccountServicing> {
            return std::make_shared<AppleAccountClient>(
                AppleAccountClient::defaultEndpoint(),
                std::make_shared<SecretServiceCredentialStore>(), settingsStore,
                std::make_shared<PrivateHTTPTransport>(), *workers);
        },
        LocalRewriteModelAdapters::makeRewrite(rewrite),
        LocalRewriteModelAdapters::rewriteGenerator(),
        [] {
            return std::make_shared<UnsupportedSpeechTranscriber>(TranscriptionEngine::fake,
                                                                  kFallbackReason);
        },
        std::move(platform));
    adapters.backgroundActivity = background;
    adapters.audioInputEnumerator = std::make_shared<PulseAudioInputEnumerator>();
    adapters.networkCost = std::make_shared<NetworkMonitorCost>();
    adapters.preheatsModels = true;
    adapters.refreshesDeviceState = true;
    return adapters;
}

std::shared_ptr<OrluneWorkspace> WorkspaceFactory::makeWorkspace(const Options& options) {
    if (!options.audioStore) {
        // Before anything reads the recordings: earlier versions kept them in the caches.
        try {
            RecordingsRelocation::run(RecordingsRelocation::defaults());
        } catch (const std::exception& error) {
            OrluneLog::category("persistence")
                .error(std::string("recordings not moved to the data folder: ") + error.what());
        }
    }
    std::shared_ptr<AudioFileStore> audioStore =
        options.audioStore ? options.audioStore : std::make_shared<AudioFileStore>();
    const PersistenceBootstrap bootstrap = bootstrapDictationStore(options);
    std::shared_ptr<SettingsStore> settingsStore =
        options.settingsStore ? options.settingsStore : openSettingsStore();
    OrluneWorkspaceAdapters adapters = makeAdapters(options, settingsStore);
    // Only the in-memory fallback loses data; a store without mirroring still persists.
    const bool persistenceDegraded = bootstrap.persistenceDegraded();
    std::shared_ptr<OrluneWorkspace> workspace =
        OrluneWorkspace::make(bootstrap.store, settingsStore, std::move(audioStore),
                              persistenceDegraded, std::move(adapters));
    // Passed on as stored, even for a device that is not connected now.
    PreferredAudioInput::shared().setDeviceUID(
        settingsStore->string(PreferenceKeys::audioInputDeviceID));
    return workspace;
}

} // namespace orlune
