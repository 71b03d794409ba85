#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Engines/ModelAvailability.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneFeatures/Workspace/BackgroundActivity.hpp"
#include "OrluneFeatures/Workspace/DurableProvisionRunner.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelPreparing.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"
#include "OrluneSpeech/System/SystemSpeechAssetState.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// Prepares the speech engine the user selects: checks that the machine runs it, follows the
// download consent, checks free disk space, downloads and loads the model through the engine's
// manager, retries interrupted downloads through its runner, and publishes the selected
// engine's availability to the settings.
//
// Consent: only a download the user asks for (the settings' download action) records consent.
// A download nobody asked for right now (the selected engine at start-up, a selection, a
// reconnect) goes ahead only for a model consented before and on an unmetered network;
// otherwise the engine shows as not downloaded with its size.
//
// Main executor only. Every prepare starts a new generation; work of an older one publishes
// nothing more. Make it with std::make_shared; its tasks hold it weakly.
class SpeechEngineProvisioner : public std::enable_shared_from_this<SpeechEngineProvisioner> {
public:
    using StreamingState = ModelAvailability::Lifecycle;

    struct Preparation {
        // Installs the system speech engine's assets for a locale.
        std::function<Task<void>(std::string locale,
                                 std::function<void(const SystemSpeechAssetState&)> onState)>
            apple;
        // Loads a streaming model, downloading missing or damaged files only when
        // `allowDownload` (the consent rule above decided it).
        std::function<Task<void>(StreamingSpeechModel model, bool allowDownload,
                                 std::function<void(const StreamingState&)> onState)>
            streaming;
        // Whether this machine runs the engine.
        std::function<bool(SpeechEngineKind)> isSupported;
        // Whether the model's files are all on disk.
        std::function<Task<bool>(StreamingSpeechModel)> isCached;
        // Free bytes where models go; none when unknown.
        std::function<Task<std::optional<std::int64_t>>()> availableBytes;
        // Re-reads whether the online transcription has a saved key.
        std::function<Task<void>()> refreshOnlineCredentials;
        // Installed memory in bytes, for the streaming models' refusal text.
        std::function<std::uint64_t()> installedMemory;
    };

    static constexpr const char* kSpeechAssetReason = "apple-speech-asset";

    SpeechEngineProvisioner(std::shared_ptr<SettingsViewModel> settings, Preparation preparation,
                            std::shared_ptr<MoonshineModelPreparing> moonshine,
                            BackgroundActivity background,
                            std::shared_ptr<DurableProvisionRunner> runner,
                            Executor& main = Executor::main());

    // Once: hooks the settings' engine selection and download action, then prepares the
    // selected engine as an unattended preparation.
    void start();
    // See the class comment. The refusals (an engine this machine cannot run) return a handle
    // that is already done and leave the current task alone.
    Handle<void> prepare(SpeechEngineKind engine, bool userInitiated);
    // Publishes only for the selected engine; the settings notify only on a change.
    void publishAvailability(SpeechEngineKind engine, ModelAvailability::Status status,
                             std::optional<std::string> sizeText);

    const Uuid& generation() const { return generation_; }
    bool started() const { return started_; }
    const std::optional<Handle<void>>& task() const { return task_; }
    const std::shared_ptr<DurableProvisionRunner>& runner() const { return runner_; }

private:
    static Task<void> prepareRun(std::weak_ptr<SpeechEngineProvisioner> weak, Uuid generation,
                                 SpeechEngineKind engine, std::string locale, bool userInitiated);
    static Task<void> prepareStreaming(std::weak_ptr<SpeechEngineProvisioner> weak, Uuid generation,
                                       StreamingSpeechModel model, bool userInitiated);
    static Task<void> prepareAssets(std::weak_ptr<SpeechEngineProvisioner> weak, Uuid generation,
                                    std::string locale);
    using Work = std::function<Task<void>(std::function<void(ModelAvailability::Status)>)>;
    static Task<void> job(std::weak_ptr<SpeechEngineProvisioner> weak, Uuid generation,
                          SpeechEngineKind engine, std::string reason, Work work);
    // Hands the job to the runner now; the handle ends with its loop.
    Handle<void> runThroughRunner(Uuid generation, SpeechEngineKind engine, std::string reason,
                                  Work work);
    bool isCurrent(const Uuid& generation) const { return generation_ == generation; }

    std::shared_ptr<SettingsViewModel> settings_;
    Preparation preparation_;
    std::shared_ptr<MoonshineModelPreparing> moonshine_;
    BackgroundActivity background_;
    std::shared_ptr<DurableProvisionRunner> runner_;
    Executor* main_;
    Uuid generation_;
    std::optional<Handle<void>> task_;
    bool started_ = false;
};

} // namespace orlune
