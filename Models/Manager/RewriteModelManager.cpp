#include "Models/Manager/RewriteModelManager.hpp"

#include "Cleanup/RewriteModels/RewriteModelDiagnostics.hpp"
#include "Cleanup/RewriteModels/RewriteModelLoadPlanner.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Models/Cache/ModelCacheError.hpp"
#include "Models/Cache/ModelFolder.hpp"
#include "Models/Cache/ModelFolderVerifier.hpp"
#include "Models/Runtime/UnavailableRuntimeError.hpp"

#include <functional>

namespace orlune {

RewriteModelManager::RewriteModelManager(std::string repoID,
                                         std::shared_ptr<LocalLanguageModelRuntime> runtime,
                                         std::shared_ptr<ModelRepositoryDownloading> downloader,
                                         Executor& executor, Options options)
    : repoID_(std::move(repoID))
    , runtime_(std::move(runtime))
    , downloader_(std::move(downloader))
    , executor_(executor)
    , strand_(executor)
    , downloadConsented_(options.downloadConsented) {}

RewriteModelManager::~RewriteModelManager() {
    // Nothing outlives the manager but a preparation nobody awaits any more; it must not go on.
    if (inFlight_) {
        inFlight_->cancel();
    }
}

RewriteModelState RewriteModelManager::state() const {
    const std::lock_guard lock(stateMutex_);
    return state_;
}

bool RewriteModelManager::isSupported() const {
    return runtime_->availability().available;
}

void RewriteModelManager::setDownloadConsented(bool consented) {
    downloadConsented_.store(consented);
}

bool RewriteModelManager::downloadConsented() const {
    return downloadConsented_.load();
}

std::string_view RewriteModelManager::label(const RewriteModelState& state) {
    switch (state.kind()) {
    case RewriteModelState::Kind::idle:
        return "idle";
    case RewriteModelState::Kind::downloading:
        return "downloading";
    case RewriteModelState::Kind::loading:
        return "loading cached weights";
    case RewriteModelState::Kind::ready:
        return "ready";
    case RewriteModelState::Kind::failed:
        return "failed";
    }
    return "idle";
}

std::string RewriteModelManager::failureText(const std::exception_ptr& error) {
    std::string text = userFacingDescription(error);
    if (text::graphemeCount(text) > failureTextLimit) {
        text = text::prefixGraphemes(text, failureTextLimit) + "\u2026";
    }
    return text;
}

void RewriteModelManager::setState(RewriteModelState state) {
    {
        const std::lock_guard lock(stateMutex_);
        state_ = state;
    }
    OrluneLog::models().notice("Rewrite model: " + std::string(label(state)));
    broadcaster_->publish(state);
}

ModelCacheHealth RewriteModelManager::cacheHealth(const ModelCacheLayout& layout,
                                                  std::string_view repoID) {
    const std::optional<ModelFolder> folder = ModelFolder::open(layout, repoID);
    if (!folder) {
        return ModelCacheHealth::absent;
    }
    return folder->health();
}

bool RewriteModelManager::modelsLikelyCached(const ModelCacheLayout& layout,
                                             std::string_view repoID) {
    return cacheHealth(layout, repoID) == ModelCacheHealth::healthy;
}

Task<ModelCacheHealth> RewriteModelManager::readHealth(ModelCacheLayout layout,
                                                       std::string repoID) {
    co_return cacheHealth(layout, repoID);
}

Task<ModelCacheHealth>
RewriteModelManager::inspectCache(ModelCacheLayout layout, std::string repoID,
                                  std::optional<ModelCacheHealth> knownHealth,
                                  Executor& background) {
    if (knownHealth) {
        co_return *knownHealth;
    }
    const Handle<ModelCacheHealth> listing =
        spawn(background, readHealth(std::move(layout), std::move(repoID)));
    co_return co_await listing;
}

Task<RewriteModelManager::Container> RewriteModelManager::loadedContainer() {
    return containerOnStrand(shared_from_this());
}

Task<RewriteModelManager::Container>
RewriteModelManager::containerOnStrand(std::shared_ptr<RewriteModelManager> self) {
    co_await switchTo(self->strand_);
    co_return self->container_;
}

Task<void> RewriteModelManager::prepare(std::optional<ModelCacheHealth> knownHealth,
                                        bool permitsDownload, StateObserver onState) {
    return prepareOnStrand(shared_from_this(), knownHealth, permitsDownload, std::move(onState));
}

Task<void> RewriteModelManager::prepareOnStrand(std::shared_ptr<RewriteModelManager> self,
                                                std::optional<ModelCacheHealth> knownHealth,
                                                bool permitsDownload, StateObserver onState) {
    co_await switchTo(self->strand_);
    if (self->container_) {
        if (onState) {
            onState(RewriteModelState::ready());
        }
        co_return;
    }
    if (onState) {
        self->broadcaster_->add(onState);
        onState(self->state());
    }

    if (self->inFlight_) {
        const std::uint64_t generation = self->generation_;
        const Handle<Container> running = *self->inFlight_;
        co_await running;
        if (isCancelled() || self->generation_ != generation) {
            throw Cancelled();
        }
        co_return;
    }

    const LocalLanguageModelRuntime::Availability availability = self->runtime_->availability();
    if (!availability.available) {
        const UnavailableRuntimeError error(availability.reason);
        self->setState(RewriteModelState::failed(failureText(std::make_exception_ptr(error))));
        self->broadcaster_->removeAll();
        throw error;
    }

    const bool mayDownload = permitsDownload && self->downloadConsented();
    const std::uint64_t generation = self->generation_;
    if (knownHealth == ModelCacheHealth::healthy) {
        self->setState(RewriteModelState::loading());
    } else if (knownHealth && mayDownload) {
        self->setState(RewriteModelState::downloading(std::nullopt));
    }
    Preparation preparation{self->repoID_, self->runtime_, self->downloader_, self->broadcaster_};
    const Handle<Container> task =
        spawn(self->executor_, prepareModel(std::move(preparation), knownHealth, mayDownload));
    self->inFlight_ = task;

    Container container;
    std::exception_ptr error;
    try {
        container = co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) {
        const bool callerCancelled = isCancelled();
        if (self->generation_ != generation) {
            throw Cancelled();
        }
        // Kept even when this caller was cancelled meanwhile: whoever joined it, and every
        // later caller, gets the model that is loaded now.
        self->container_ = std::move(container);
        self->inFlight_.reset();
        self->setState(RewriteModelState::ready());
        self->broadcaster_->removeAll();
        if (callerCancelled) {
            throw Cancelled();
        }
        co_return;
    }
    if (self->generation_ == generation) {
        self->inFlight_.reset();
        self->setState(RewriteModelState::failed(failureText(error)));
        self->broadcaster_->removeAll();
    }
    std::rethrow_exception(error);
}

Task<void> RewriteModelManager::unload() {
    return unloadOnStrand(shared_from_this());
}

Task<void> RewriteModelManager::unloadOnStrand(std::shared_ptr<RewriteModelManager> self) {
    co_await switchTo(self->strand_);
    ++self->generation_;
    if (self->inFlight_) {
        self->inFlight_->cancel();
        self->inFlight_.reset();
    }
    self->container_.reset();
    {
        const std::lock_guard lock(self->stateMutex_);
        self->state_ = RewriteModelState::idle();
    }
    self->broadcaster_->removeAll();
}

Task<RewriteModelManager::Container>
RewriteModelManager::prepareModel(Preparation preparation,
                                  std::optional<ModelCacheHealth> knownHealth, bool mayDownload) {
    const ModelCacheHealth health =
        knownHealth ? *knownHealth
                    : cacheHealth(preparation.downloader->layout(), preparation.repoID);
    const std::function<Task<Container>()> local = [preparation, mayDownload] {
        return loadFromLocalCache(preparation, mayDownload);
    };
    const std::function<Task<Container>()> remote = [preparation] {
        return loadFromRepository(preparation);
    };
    co_return co_await RewriteModelLoadPlanner::load<Container>(health, mayDownload, local, remote);
}

Task<RewriteModelManager::Container>
RewriteModelManager::loadCheckedFolder(Preparation preparation) {
    const std::optional<ModelFolder> folder =
        ModelFolder::open(preparation.downloader->layout(), preparation.repoID);
    if (!folder) {
        throw ModelCacheError::folderMissing();
    }
    // The files must still be the ones the download checked.
    ModelFolderVerifier::verify(*folder, preparation.repoID,
                                preparation.downloader->exportOf(preparation.repoID));
    const LocalLanguageModelRuntime::LoadProgress quiet = [](double) {};
    co_return co_await preparation.runtime->load(folder->path(), quiet);
}

Task<RewriteModelManager::Container>
RewriteModelManager::loadFromLocalCache(Preparation preparation, bool mayDownload) {
    preparation.broadcaster->publish(RewriteModelState::loading());
    std::exception_ptr firstError;
    try {
        co_return co_await loadCheckedFolder(preparation);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        firstError = std::current_exception();
    }
    checkCancellation();
    if (!mayDownload ||
        !RewriteModelDiagnostics::isRecoverableCacheError(userFacingDescription(firstError))) {
        std::rethrow_exception(firstError);
    }
    // A damaged copy is replaced once; the repair's own failure is final.
    ModelFolder::remove(preparation.downloader->layout(), preparation.repoID);
    preparation.broadcaster->publish(RewriteModelState::downloading(std::nullopt));
    co_return co_await downloadAndLoad(std::move(preparation));
}

Task<RewriteModelManager::Container>
RewriteModelManager::loadFromRepository(Preparation preparation) {
    preparation.broadcaster->publish(RewriteModelState::downloading(std::nullopt));
    co_return co_await downloadAndLoad(std::move(preparation));
}

Task<RewriteModelManager::Container> RewriteModelManager::downloadAndLoad(Preparation preparation) {
    // Progress changes only what observers see; the stored state stays as the preparation set it.
    const ModelRepositoryDownloading::Progress progress =
        [broadcaster = preparation.broadcaster](double fraction) {
            broadcaster->publish(RewriteModelState::downloading(fraction));
        };
    co_await preparation.downloader->download(preparation.repoID, progress);
    const std::optional<ModelFolder> folder =
        ModelFolder::open(preparation.downloader->layout(), preparation.repoID);
    if (!folder) {
        throw ModelCacheError::folderMissing();
    }
    const LocalLanguageModelRuntime::LoadProgress quiet = [](double) {};
    co_return co_await preparation.runtime->load(folder->path(), quiet);
}

} // namespace orlune
