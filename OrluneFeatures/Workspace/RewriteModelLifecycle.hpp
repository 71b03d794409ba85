#pragma once

#include "Cleanup/ModelCache/ModelCacheHealth.hpp"
#include "Cleanup/RewriteModels/RewriteModelPreparing.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Engines/ModelAvailability.hpp"
#include "Core/Transcription/PolishingMode.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneFeatures/Workspace/BackgroundActivity.hpp"
#include "OrluneFeatures/Workspace/DurableProvisionRunner.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// Decides when the on-device rewrite model is downloaded, loaded from its cache or unloaded,
// and keeps the settings' status and "loaded" flag current. It owns the current preparer and
// replaces it when the chosen model changes.
//
// Downloads follow the settings' consent rule: only a download the user asks for (the
// settings' download action) records consent; a download nobody asked for right now (at
// start-up, after a reconnect) needs that consent and an unmetered network, else the status
// shows the model as not downloaded.
//
// Main executor only. Every refresh, provisioning and replacement starts a new generation;
// older work publishes nothing more. Make it with std::make_shared; its tasks hold it weakly.
class RewriteModelLifecycle : public std::enable_shared_from_this<RewriteModelLifecycle> {
public:
    using Preparer = std::shared_ptr<RewriteModelPreparing>;
    using Factory = std::function<Preparer(const std::string& repoID)>;

    struct Environment {
        // Whether this machine can run the local model at all.
        bool supported = true;
        bool systemModelAvailable = false;
        // The known health unchanged; else a look at the model's cached files.
        std::function<Task<ModelCacheHealth>(std::string repoID,
                                             std::optional<ModelCacheHealth> knownHealth)>
            inspectCache;
        // Free bytes where models are kept; none when unknown. Defaults to statvfs of the
        // user's cache folder on `background`.
        std::function<Task<std::optional<std::int64_t>>()> availableBytes;
    };

    // Also shown when the download text of an error is blank.
    static constexpr const char* kDownloadFailedText = "Download failed \u2014 tap Retry.";
    static constexpr const char* kActivityReason = "rewrite-model-download";

    // Makes the first preparer for the default model; hooks and starts nothing. `runner` may
    // be null: a job then runs once. `background` runs the default free-space probe.
    RewriteModelLifecycle(std::shared_ptr<SettingsViewModel> settings, Factory factory,
                          Environment environment, BackgroundActivity background,
                          std::shared_ptr<DurableProvisionRunner> runner,
                          Executor& main = Executor::main(),
                          Executor* backgroundExecutor = nullptr);

    const Preparer& manager() const { return manager_; }
    std::int64_t generation() const { return generation_; }
    const std::optional<Handle<void>>& currentTask() const { return currentTask_; }

    // Matches the preparer to the chosen model, hooks the settings' callbacks (model change,
    // download action, AI-polish switch) and refreshes with auto-start.
    void start();
    // On-device polishing with AI polish on: start; otherwise a new preparer and a refresh
    // without auto-start.
    void polishingModeChanged(PolishingMode mode);
    // A new preparer and a refresh with auto-start, unless `repoID` is the current one.
    void repositoryChanged(const std::string& repoID);
    // Cancels provisioning, makes a preparer for the chosen model, marks the model unloaded and
    // unloads the old preparer in the background.
    void replaceManager();
    // Publishes the status the cache and the settings give; with `autoStart`, warms a healthy
    // cache or starts an allowed unattended download.
    Handle<void> refreshStatus(bool autoStart);
    // Loads (`cachedOnly`: from the cache only, with no intermediate statuses) or downloads
    // the model. `userInitiated`: the user asked for this download now (consent is recorded);
    // otherwise a download needs earlier consent and an unmetered network.
    Handle<void> provision(bool cachedOnly, std::optional<ModelCacheHealth> knownHealth,
                           bool userInitiated);
    void cancelProvisioning();

    // The error's text, trimmed; blank gives kDownloadFailedText; longer than 140 characters is
    // cut to 140 and "…".
    static std::string failureText(const std::exception_ptr& error);

private:
    struct Work {
        std::int64_t generation = 0;
        std::string repoID;
    };

    bool isCurrent(const Work& work) const;
    void publishStatus(ModelAvailability::Status status);
    bool unattendedDownloadAllowed() const;
    Task<std::optional<std::string>> storageShortfall(std::string repoID, ModelCacheHealth health,
                                                      bool cachedOnly);

    static Task<void> refreshRun(std::weak_ptr<RewriteModelLifecycle> weak, Work work,
                                 bool autoStart);
    static Task<void> job(std::weak_ptr<RewriteModelLifecycle> weak, Work work, Preparer preparer,
                          bool cachedOnly, std::optional<ModelCacheHealth> knownHealth);
    static Task<void> jobOnce(std::weak_ptr<RewriteModelLifecycle> weak, Work work,
                              Preparer preparer, bool cachedOnly,
                              std::optional<ModelCacheHealth> knownHealth);
    static Task<void> unloadLater(Preparer old);

    std::shared_ptr<SettingsViewModel> settings_;
    Factory factory_;
    Environment environment_;
    BackgroundActivity background_;
    std::shared_ptr<DurableProvisionRunner> runner_;
    Executor* main_;
    Preparer manager_;
    std::int64_t generation_ = 0;
    std::optional<Handle<void>> currentTask_;
};

} // namespace orlune
