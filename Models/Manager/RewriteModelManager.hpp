#pragma once

#include "Cleanup/ModelCache/ModelCacheHealth.hpp"
#include "Cleanup/RewriteModels/RewriteModelPreparing.hpp"
#include "Cleanup/RewriteModels/RewriteModelState.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Strand.hpp"
#include "Models/Cache/ModelCacheLayout.hpp"
#include "Models/Download/ModelRepositoryDownloading.hpp"
#include "Models/Manager/RewriteStateBroadcaster.hpp"
#include "Models/Runtime/LocalLanguageModelRuntime.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Owns one on-device rewrite model, named by its catalogue repository id: downloads it when the
// folder is missing or damaged (only with the user's consent), checks the downloaded files and
// loads them into the local runtime, keeps the loaded model for the on-device generator,
// reports its state to observers, and unloads it on request.
//
// Serialised: every operation runs on the manager's strand, one step at a time; while a
// preparation waits for its download or load, an unload may run. Each unload starts a new
// generation, and a preparation that finds the generation changed after a wait ends with
// Cancelled and changes nothing. At most one preparation runs: later callers join it and share
// its result. Callers may await from any executor. Make it with std::make_shared.
//
//     auto manager = std::make_shared<RewriteModelManager>(repoID, runtime, downloader, pool,
//                                                          RewriteModelManager::Options{});
//     co_await manager->prepare(std::nullopt, /*permitsDownload=*/true, onState);
class RewriteModelManager final : public RewriteModelPreparing,
                                  public std::enable_shared_from_this<RewriteModelManager> {
public:
    using Container = std::shared_ptr<LocalModelContainer>;

    struct Options {
        // The user agreed to download this model. Without it nothing is ever downloaded, and a
        // folder that is not healthy fails as if downloads were not allowed. The workspace sets
        // it from the settings' download consent.
        bool downloadConsented = false;
    };

    // A failure text shown to the user is cut to this many characters and "…".
    static constexpr std::size_t failureTextLimit = 140;

    // The strand and the preparation tasks run on `executor` (a thread pool in the
    // application), which must outlive the manager and its pending operations.
    RewriteModelManager(std::string repoID, std::shared_ptr<LocalLanguageModelRuntime> runtime,
                        std::shared_ptr<ModelRepositoryDownloading> downloader, Executor& executor,
                        Options options);
    ~RewriteModelManager() override;
    RewriteModelManager(const RewriteModelManager&) = delete;
    RewriteModelManager& operator=(const RewriteModelManager&) = delete;

    const std::string& modelRepoID() const override { return repoID_; }
    // The stored state; any thread.
    RewriteModelState state() const;
    // Whether the runtime can load models on this machine (the settings' "supported").
    bool isSupported() const;
    const std::shared_ptr<LocalLanguageModelRuntime>& runtime() const { return runtime_; }
    const ModelCacheLayout& layout() const { return downloader_->layout(); }
    // Any thread; read when a preparation starts.
    void setDownloadConsented(bool consented);
    bool downloadConsented() const;

    // The loaded model, or none; read on the strand.
    Task<Container> loadedContainer();

    // A loaded model: `onState` gets `ready` once and is not kept. Otherwise `onState` is kept
    // for this preparation and gets the current state at once, then every publication: a
    // running preparation is joined, else one starts (from the folder when `knownHealth`, or a
    // fresh look, finds it healthy; else by a download when `permitsDownload` and consent allow
    // it). Throws the preparation's error, Cancelled when an unload overtook it, and Cancelled
    // when this caller was cancelled, though a load that completed is kept for everyone else.
    // Without a runtime on this machine it fails at once, downloading nothing, with the
    // runtime's reason.
    Task<void> prepare(std::optional<ModelCacheHealth> knownHealth, bool permitsDownload,
                       StateObserver onState) override;
    // Drops the model, cancels a running preparation and ends every subscription; the state
    // becomes `idle` silently (neither logged nor published). Idempotent.
    Task<void> unload() override;

    // The health of the folder of `repoID`, read now on the calling thread (blocking).
    static ModelCacheHealth cacheHealth(const ModelCacheLayout& layout, std::string_view repoID);
    // `knownHealth` when given; else cacheHealth in a task on `background`, awaited.
    static Task<ModelCacheHealth> inspectCache(ModelCacheLayout layout, std::string repoID,
                                               std::optional<ModelCacheHealth> knownHealth,
                                               Executor& background);
    // cacheHealth is `healthy`.
    static bool modelsLikelyCached(const ModelCacheLayout& layout, std::string_view repoID);
    // The error's own description (else what()), cut to failureTextLimit characters and "…".
    static std::string failureText(const std::exception_ptr& error);
    // The state as logged: "idle", "downloading", "loading cached weights", "ready", "failed".
    static std::string_view label(const RewriteModelState& state);

private:
    // What a preparation task uses; it touches nothing else of the manager.
    struct Preparation {
        std::string repoID;
        std::shared_ptr<LocalLanguageModelRuntime> runtime;
        std::shared_ptr<ModelRepositoryDownloading> downloader;
        std::shared_ptr<RewriteStateBroadcaster> broadcaster;
    };

    void setState(RewriteModelState state);

    static Task<Container> containerOnStrand(std::shared_ptr<RewriteModelManager> self);
    static Task<void> prepareOnStrand(std::shared_ptr<RewriteModelManager> self,
                                      std::optional<ModelCacheHealth> knownHealth,
                                      bool permitsDownload, StateObserver onState);
    static Task<void> unloadOnStrand(std::shared_ptr<RewriteModelManager> self);

    static Task<Container> prepareModel(Preparation preparation,
                                        std::optional<ModelCacheHealth> knownHealth,
                                        bool mayDownload);
    static Task<Container> loadFromLocalCache(Preparation preparation, bool mayDownload);
    static Task<Container> loadFromRepository(Preparation preparation);
    static Task<Container> downloadAndLoad(Preparation preparation);
    static Task<Container> loadCheckedFolder(Preparation preparation);
    static Task<ModelCacheHealth> readHealth(ModelCacheLayout layout, std::string repoID);

    const std::string repoID_;
    const std::shared_ptr<LocalLanguageModelRuntime> runtime_;
    const std::shared_ptr<ModelRepositoryDownloading> downloader_;
    const std::shared_ptr<RewriteStateBroadcaster> broadcaster_ =
        std::make_shared<RewriteStateBroadcaster>();
    Executor& executor_;
    Strand strand_;
    std::atomic<bool> downloadConsented_;

    // Touched on the strand only.
    Container container_;
    std::optional<Handle<Container>> inFlight_;
    std::uint64_t generation_ = 0;

    // Written on the strand; read anywhere.
    mutable std::mutex stateMutex_;
    RewriteModelState state_ = RewriteModelState::idle();
};

} // namespace orlune
