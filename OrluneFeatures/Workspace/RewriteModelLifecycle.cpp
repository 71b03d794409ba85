#include "OrluneFeatures/Workspace/RewriteModelLifecycle.hpp"

#include "Cleanup/RewriteModels/RewriteModel.hpp"
#include "Cleanup/RewriteModels/RewriteModelLaunchPlanner.hpp"
#include "Cleanup/RewriteModels/RewriteModelStatus.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Stream.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Insertion/StoragePreflight.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Settings/ModelDownloadConsent.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneFeatures/Workspace/ModelStorageSpace.hpp"

#include <stdexcept>
#include <utility>

namespace orlune {

namespace {

constexpr std::size_t kFailureTextLimit = 140;

ModelDownloadConsent consentOf(const SettingsViewModel& settings) {
    return ModelDownloadConsent(settings.settings(),
                                std::string(PreferenceKeys::consentedModelDownloads));
}

Task<void> nothing() {
    co_return;
}

Task<void> consume(std::weak_ptr<RewriteModelLifecycle> weak,
                   Stream<ModelAvailability::Status> statuses,
                   std::function<void(ModelAvailability::Status)> publish) {
    while (auto status = co_await statuses.next()) {
        if (weak.lock()) {
            publish(std::move(*status));
        }
    }
}

} // namespace

RewriteModelLifecycle::RewriteModelLifecycle(std::shared_ptr<SettingsViewModel> settings,
                                             Factory factory, Environment environment,
                                             BackgroundActivity background,
                                             std::shared_ptr<DurableProvisionRunner> runner,
                                             Executor& main, Executor* backgroundExecutor)
    : settings_(std::move(settings))
    , factory_(std::move(factory))
    , environment_(std::move(environment))
    , background_(std::move(background))
    , runner_(std::move(runner))
    , main_(&main) {
    if (!settings_ || !factory_ || !environment_.inspectCache) {
        throw std::invalid_argument("RewriteModelLifecycle needs settings, a factory and a probe");
    }
    if (!environment_.availableBytes) {
        environment_.availableBytes = [backgroundExecutor] {
            return ModelStorageSpace::cachesAvailableBytes(backgroundExecutor);
        };
    }
    manager_ = factory_(std::string(RewriteModel::primaryRepoID));
}

bool RewriteModelLifecycle::isCurrent(const Work& work) const {
    return generation_ == work.generation && settings_->rewriteModelRepoID() == work.repoID;
}

void RewriteModelLifecycle::publishStatus(ModelAvailability::Status status) {
    const bool ready = status.kind() == ModelAvailability::Status::Kind::ready;
    settings_->setRewriteModelStatus(
        RewriteModelStatus(std::string(RewriteModel::displayName), std::move(status)));
    if (!ready) {
        settings_->setRewriteModelLoaded(false);
    }
}

bool RewriteModelLifecycle::unattendedDownloadAllowed() const {
    return settings_->isOnUnmeteredNetwork() &&
           consentOf(*settings_).hasConsent(settings_->rewriteModelRepoID());
}

void RewriteModelLifecycle::start() {
    if (manager_->modelRepoID() != settings_->rewriteModelRepoID()) {
        replaceManager();
    }
    std::weak_ptr<RewriteModelLifecycle> weak = weak_from_this();
    settings_->setOnRewriteModelChange([weak](const std::string& repoID) {
        if (const auto self = weak.lock()) {
            self->repositoryChanged(repoID);
        }
    });
    settings_->setOnDownloadRewriteModel([weak] {
        if (const auto self = weak.lock()) {
            self->provision(false, std::nullopt, true);
        }
    });
    settings_->setOnSystemModelCleanupChange([weak](bool) {
        if (const auto self = weak.lock()) {
            self->polishingModeChanged(self->settings_->onlineCleanup()->mode());
        }
    });
    refreshStatus(true);
}

void RewriteModelLifecycle::polishingModeChanged(PolishingMode mode) {
    if (mode == PolishingMode::onDevice && settings_->systemModelCleanup()) {
        start();
        return;
    }
    replaceManager();
    refreshStatus(false);
}

void RewriteModelLifecycle::repositoryChanged(const std::string& repoID) {
    if (repoID == manager_->modelRepoID()) {
        return;
    }
    replaceManager();
    refreshStatus(true);
}

Task<void> RewriteModelLifecycle::unloadLater(Preparer old) {
    co_await old->unload();
}

void RewriteModelLifecycle::replaceManager() {
    cancelProvisioning();
    Preparer old = std::move(manager_);
    manager_ = factory_(settings_->rewriteModelRepoID());
    settings_->setRewriteModelLoaded(false);
    if (old) {
        spawn(*main_, unloadLater(std::move(old)));
    }
}

void RewriteModelLifecycle::cancelProvisioning() {
    ++generation_;
    if (runner_) {
        runner_->cancel();
    }
}

Handle<void> RewriteModelLifecycle::refreshStatus(bool autoStart) {
    cancelProvisioning();
    Work work{generation_, settings_->rewriteModelRepoID()};
    Handle<void> handle = spawn(*main_, refreshRun(weak_from_this(), std::move(work), autoStart));
    currentTask_ = handle;
    return handle;
}

Task<void> RewriteModelLifecycle::refreshRun(std::weak_ptr<RewriteModelLifecycle> weak, Work work,
                                             bool autoStart) {
    std::function<Task<ModelCacheHealth>(std::string, std::optional<ModelCacheHealth>)> inspect;
    if (const auto self = weak.lock()) {
        inspect = self->environment_.inspectCache;
    } else {
        co_return;
    }
    const ModelCacheHealth health = co_await inspect(work.repoID, std::nullopt);
    const auto self = weak.lock();
    if (!self || !self->isCurrent(work) || isCancelled()) {
        co_return;
    }
    RewriteModelLaunchPlanner::Context context;
    context.cleanupModeOnDevice =
        self->settings_->onlineCleanup()->mode() == PolishingMode::onDevice;
    context.systemModelEnabled = self->settings_->systemModelCleanup();
    context.systemModelAvailable = self->environment_.systemModelAvailable;
    const RewriteModelLaunchPlanner::Plan plan = RewriteModelLaunchPlanner::plan(
        self->environment_.supported, health, context, self->unattendedDownloadAllowed());
    self->publishStatus(plan.status);
    if (!autoStart) {
        co_return;
    }
    switch (plan.action) {
    case RewriteModelLaunchPlanner::Action::warmFromHealthyCache:
        self->provision(true, health, false);
        break;
    case RewriteModelLaunchPlanner::Action::downloadIfAllowed:
        self->provision(false, health, false);
        break;
    case RewriteModelLaunchPlanner::Action::none:
        break;
    }
}

Handle<void> RewriteModelLifecycle::provision(bool cachedOnly,
                                              std::optional<ModelCacheHealth> knownHealth,
                                              bool userInitiated) {
    cancelProvisioning();
    if (!environment_.supported) {
        publishStatus(ModelAvailability::Status::unavailable(
            std::string(RewriteModelStatus::unsupportedReason)));
        return spawn(*main_, nothing());
    }
    if (!cachedOnly) {
        if (userInitiated) {
            consentOf(*settings_).record(settings_->rewriteModelRepoID());
        } else if (!unattendedDownloadAllowed()) {
            // Nobody asked for this download now: without consent, or on a metered network, it
            // waits for the user's download action.
            refreshStatus(false);
            return *currentTask_;
        }
    }
    Work work{generation_, settings_->rewriteModelRepoID()};
    Preparer preparer = manager_;
    std::weak_ptr<RewriteModelLifecycle> weak = weak_from_this();
    Handle<void> handle;
    if (runner_) {
        handle = runner_->run(
            [weak, work, cachedOnly](const std::string& text) {
                const auto self = weak.lock();
                if (self && self->isCurrent(work) && !cachedOnly) {
                    self->publishStatus(ModelAvailability::Status::failed(text));
                }
            },
            [weak, work, cachedOnly] {
                const auto self = weak.lock();
                if (self && self->isCurrent(work)) {
                    // A reconnect is not the user asking: the consent and metered checks apply.
                    self->provision(cachedOnly, std::nullopt, false);
                }
            },
            [weak, work, preparer, cachedOnly, knownHealth] {
                return job(weak, work, preparer, cachedOnly, knownHealth);
            });
    } else {
        handle = spawn(*main_, jobOnce(weak, work, preparer, cachedOnly, knownHealth));
    }
    currentTask_ = handle;
    return handle;
}

Task<void> RewriteModelLifecycle::jobOnce(std::weak_ptr<RewriteModelLifecycle> weak, Work work,
                                          Preparer preparer, bool cachedOnly,
                                          std::optional<ModelCacheHealth> knownHealth) {
    try {
        co_await job(std::move(weak), std::move(work), std::move(preparer), cachedOnly,
                     knownHealth);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        // Without a runner a failure is shown (by the job) and not retried.
    }
}

Task<std::optional<std::string>> RewriteModelLifecycle::storageShortfall(std::string repoID,
                                                                         ModelCacheHealth health,
                                                                         bool cachedOnly) {
    if (health == ModelCacheHealth::healthy || cachedOnly) {
        co_return std::nullopt;
    }
    const std::optional<std::int64_t> required =
        StoragePreflight::estimatedBytes(RewriteModel::option(repoID).approxDownload);
    if (!required) {
        co_return std::nullopt;
    }
    const std::optional<std::int64_t> available = co_await environment_.availableBytes();
    if (!available || *required < 1) {
        co_return std::nullopt;
    }
    co_return StoragePreflight::check(*available, *required).message();
}

Task<void> RewriteModelLifecycle::job(std::weak_ptr<RewriteModelLifecycle> weak, Work work,
                                      Preparer preparer, bool cachedOnly,
                                      std::optional<ModelCacheHealth> knownHealth) {
    std::shared_ptr<RewriteModelLifecycle> self = weak.lock();
    if (!self) {
        co_return;
    }
    const std::string repoID = preparer->modelRepoID();
    auto inspect = self->environment_.inspectCache;
    self.reset();
    const ModelCacheHealth health = co_await inspect(repoID, knownHealth);
    self = weak.lock();
    if (!self || !self->isCurrent(work) || repoID != work.repoID || isCancelled()) {
        co_return;
    }
    const std::optional<std::string> shortfall =
        co_await self->storageShortfall(repoID, health, cachedOnly);
    if (!self->isCurrent(work) || isCancelled()) {
        co_return;
    }
    if (shortfall) {
        self->publishStatus(ModelAvailability::Status::failed(*shortfall));
        co_return;
    }
    const BackgroundActivity::End endActivity = self->background_.start(kActivityReason);

    auto channel = Stream<ModelAvailability::Status>::make();
    const Continuation<ModelAvailability::Status> continuation = channel.continuation;
    std::function<void(ModelAvailability::Status)> publish =
        [weak, work, cachedOnly](ModelAvailability::Status status) {
            const auto owner = weak.lock();
            if (owner && owner->isCurrent(work) && !cachedOnly) {
                owner->publishStatus(std::move(status));
            }
        };
    Handle<void> consumer = spawn(*self->main_, consume(weak, std::move(channel.stream), publish));
    RewriteModelPreparing::StateObserver onState = [continuation,
                                                    health](const RewriteModelState& state) {
        continuation.yield(RewriteModelStatus::map(state, true, health));
    };
    self.reset();

    std::exception_ptr failure;
    try {
        co_await preparer->prepare(health, !cachedOnly, onState);
    } catch (...) {
        failure = std::current_exception();
    }
    onState = nullptr;
    continuation.finish();
    co_await consumer;

    // The outcome.
    std::exception_ptr passOn;
    self = weak.lock();
    if (self && self->isCurrent(work)) {
        bool cancelled = false;
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const Cancelled&) {
                cancelled = true;
            } catch (...) {
            }
        }
        if (!failure) {
            self->settings_->setRewriteModelLoaded(true);
            self->publishStatus(ModelAvailability::Status::ready());
        } else if (cancelled) {
            auto reinspect = self->environment_.inspectCache;
            self.reset();
            const ModelCacheHealth fresh = co_await reinspect(repoID, std::nullopt);
            self = weak.lock();
            if (self && self->isCurrent(work)) {
                self->publishStatus(
                    RewriteModelStatus::map(RewriteModelState::idle(), true, fresh));
            }
        } else {
            self->publishStatus(ModelAvailability::Status::failed(failureText(failure)));
            passOn = failure;
        }
    }
    endActivity();
    if (passOn) {
        std::rethrow_exception(passOn);
    }
}

std::string RewriteModelLifecycle::failureText(const std::exception_ptr& error) {
    std::string text = text::trimmed(userFacingDescription(error));
    if (text.empty()) {
        return kDownloadFailedText;
    }
    if (text::graphemeCount(text) > kFailureTextLimit) {
        text = text::prefixGraphemes(text, kFailureTextLimit) + "\u2026";
    }
    return text;
}

} // namespace orlune
