#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/RewriteModels/RewriteModelPreparing.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Records/TranscriptionEngine.hpp"
#include "Core/Services/AppleAccountServicing.hpp"
#include "Core/Services/AudioInputEnumerating.hpp"
#include "Core/Services/NetworkCostReporting.hpp"
#include "Core/Services/ReachabilityObserving.hpp"
#include "Core/Services/SpeechTranscribing.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettingsReading.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettingsReading.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettingsReading.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneFeatures/Workspace/BackgroundActivity.hpp"
#include "OrluneSpeech/Audio/AudioEngine.hpp"
#include "OrluneSpeech/Engines/EngineAvailability.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizerKit.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

class RewriteModelLifecycle;

// The value that configures one OrluneWorkspace: the factories of what the workspace cannot
// build by itself, this machine's probes and parts, and the switches that decide how much of
// the start-up work runs. Built once by the host (the desktop shell's workspace factory, a
// headless program, a test), copied into the workspace and kept there; copies share the
// closures. Fields 1 to 5 are fixed at construction; the others may be changed until the value
// is handed to the workspace.
struct OrluneWorkspaceAdapters {
    // The three online settings objects, moved into the settings model.
    struct OnlineSettings {
        std::shared_ptr<OnlineCleanupSettingsReading> cleanup;
        std::shared_ptr<OnlineTranscriptionSettingsReading> transcription;
        std::shared_ptr<ImageGenerationSettingsReading> images;
        // Re-read whether a key is saved for the current configuration (each may be empty:
        // nothing is refreshed then).
        std::function<Task<void>()> refreshCleanupCredentials;
        std::function<Task<void>()> refreshTranscriptionCredentials;
        std::function<Task<void>()> refreshImageCredentials;
    };

    using MakeOnlineSettings = std::function<OnlineSettings()>;
    using MakeAccountService = std::function<std::shared_ptr<AppleAccountServicing>()>;
    // The rewrite-model lifecycle over the settings model; the bool: the system language model
    // is available.
    using MakeRewrite = std::function<std::shared_ptr<RewriteModelLifecycle>(
        std::shared_ptr<SettingsViewModel> settings, bool systemModelAvailable)>;
    // The polishing generator on a rewrite-model preparer (the lifecycle's current one).
    using RewriteGeneratorFor = std::function<std::shared_ptr<RewriteGenerating>(
        const std::shared_ptr<RewriteModelPreparing>& manager)>;
    using FakeFallback = std::function<std::shared_ptr<SpeechTranscribing>()>;
    using AvailabilityProvider = std::function<EngineAvailability(SpeechEngineKind)>;

    // This system's parts the workspace builds its engines from. The defaults are the real
    // ones: PocketSphinx, the sound server, the network monitor, the installed memory, the
    // Moonshine engine of OnDeviceSpeechRuntime::moonshine, no streaming runtime.
    struct Platform {
        // Where the workspace, its models and their callbacks run; Executor::main() when null.
        Executor* main = nullptr;
        // Required: takes, model managers and file-system measurements run here (a thread
        // pool that outlives the workspace).
        Executor* workers = nullptr;
        std::shared_ptr<const SystemSpeechRuntime> systemSpeech;
        std::function<std::uint64_t()> installedMemory;
        std::shared_ptr<StreamingRecognizerKit> streamingKit;
        // The Moonshine engine's parts (its library, or none with the reason, its model folder
        // and source); OnDeviceSpeechRuntime::moonshine over the settings when empty. The
        // workspace gives the manager its workers.
        std::function<MoonshineModelManager::Parts()> moonshine;
        // The network observer of the speech provisioner's runner.
        std::function<std::shared_ptr<ReachabilityObserving>()> makeReachability;
        // The microphone of live takes; the sound server when empty.
        std::function<std::unique_ptr<AudioEngine>()> makeAudioEngine;
        // The process-wide haptics switch of the interface, told the setting at start.
        std::function<void(bool)> setHapticsEnabled;
    };

    // Gives every other field its default (the installed memory and the system speech runtime
    // of `platform` are filled in now).
    OrluneWorkspaceAdapters(MakeOnlineSettings makeOnlineSettings,
                            MakeAccountService makeAccountService, MakeRewrite makeRewrite,
                            RewriteGeneratorFor rewriteGenerator, FakeFallback fakeFallback,
                            Platform platform);

    const MakeOnlineSettings& makeOnlineSettings() const { return makeOnlineSettings_; }
    const MakeAccountService& makeAccountService() const { return makeAccountService_; }
    const MakeRewrite& makeRewrite() const { return makeRewrite_; }
    const RewriteGeneratorFor& rewriteGenerator() const { return rewriteGenerator_; }
    const FakeFallback& fakeFallback() const { return fakeFallback_; }

    // 6. Kept while a model downloads; begins nothing by default.
    BackgroundActivity backgroundActivity = BackgroundActivity::none();
    // 7. The system language model can polish (never on this system).
    bool systemModelAvailable = false;
    // 8. Apple Intelligence as the settings show it; systemModelAvailable when absent.
    std::optional<bool> appleIntelligenceAvailable;
    // 9.
    std::shared_ptr<AudioInputEnumerating> audioInputEnumerator;
    // 10.
    std::shared_ptr<NetworkCostReporting> networkCost;
    // 11. Written as the stored engine at a first launch; absent: the best engine that can
    // serve here now (a streaming model needs its runtime, its memory floor — nemotron 8 GiB,
    // parakeet 4 GiB — and its model installed, since a download needs consent), else the
    // system speech engine.
    std::optional<SpeechEngineKind> preferredSpeechEngine;
    // 12. The engine the settings report first; absent: asked of the engine factory.
    std::optional<TranscriptionEngine> initialEngine;
    // 13. The settings' availability of each engine; the workspace's probes of this machine
    // when empty (SpeechEngineOffer).
    AvailabilityProvider availability;
    // 14. Live tap and recorder.
    bool recordsAudio = true;
    // 15. Polishing-mode changes reach the rewrite lifecycle; offline file transcribers.
    bool configuresModelLifecycle = true;
    // 16. Start-up prepares the speech engine and the rewrite model.
    bool preheatsModels = true;
    // 17. Start-up lists the audio inputs and measures the saved audio.
    bool refreshesDeviceState = false;

    Platform platform;

private:
    MakeOnlineSettings makeOnlineSettings_;
    MakeAccountService makeAccountService_;
    MakeRewrite makeRewrite_;
    RewriteGeneratorFor rewriteGenerator_;
    FakeFallback fakeFallback_;
};

} // namespace orlune
