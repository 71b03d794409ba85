#include "OrluneFeatures/Workspace/SpeechEngineProvisioner.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Stream.hpp"
#include "Core/Insertion/StoragePreflight.hpp"
#include "OrluneFeatures/Settings/ModelDownloadConsent.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneSpeech/Engines/EngineAvailability.hpp"
#include "OrluneSpeech/Engines/InstalledMemory.hpp"

#include <stdexcept>
#include <utility>

namespace orlune {

namespace {

using Status = ModelAvailability::Status;

Task<void> nothing() {
    co_return;
}

Status streamingStatus(const ModelAvailability::Lifecycle& state, bool cached) {
    using Kind = ModelAvailability::Lifecycle::Kind;
    switch (state.kind()) {
    case Kind::downloading:
        return Status::downloading(state.progress());
    case Kind::failed:
        return Status::failed(state.reason());
    case Kind::idle:
        return cached ? Status::ready() : Status::notDownloaded();
    case Kind::loading:
        return Status::loading();
    case Kind::ready:
        return Status::ready();
    }
    return Status::notDownloaded();
}

Task<void> consume(std::function<void(Status)> publish, Stream<Status> statuses) {
    while (auto status = co_await statuses.next()) {
        publish(std::move(*status));
    }
}

} // namespace

SpeechEngineProvisioner::SpeechEngineProvisioner(std::shared_ptr<SettingsViewModel> settings,
                                                 Preparation preparation,
                                                 std::shared_ptr<MoonshineModelPreparing> moonshine,
                                                 BackgroundActivity background,
                                                 std::shared_ptr<DurableProvisionRunner> runner,
                                                 Executor& main)
    : settings_(std::move(settings))
    , preparation_(std::move(preparation))
    , moonshine_(std::move(moonshine))
    , background_(std::move(background))
    , runner_(std::move(runner))
    , main_(&main)
    , generation_(Uuid::random()) {
    if (!settings_ || !runner_ || !preparation_.apple || !preparation_.streaming) {
        throw std::invalid_argument("SpeechEngineProvisioner needs settings, a runner and work");
    }
    if (!preparation_.installedMemory) {
        preparation_.installedMemory = [] { return InstalledMemory::bytes(); };
    }
    if (!preparation_.isSupported) {
        const auto memory = preparation_.installedMemory;
        preparation_.isSupported = [memory](SpeechEngineKind kind) {
            const auto model = streamingSpeechModel(kind);
            return !model || fits(*model, memory());
        };
    }
}

void SpeechEngineProvisioner::start() {
    if (started_) {
        return;
    }
    started_ = true;
    std::weak_ptr<SpeechEngineProvisioner> weak = weak_from_this();
    settings_->setOnEngineSelected([weak](SpeechEngineKind engine) {
        if (const auto self = weak.lock()) {
            self->prepare(engine, false);
        }
    });
    settings_->setOnDownloadModel([weak](SpeechEngineKind engine) {
        if (const auto self = weak.lock()) {
            self->prepare(engine, true);
        }
    });
    prepare(settings_->speechEngine(), false);
}

void SpeechEngineProvisioner::publishAvailability(SpeechEngineKind engine, Status status,
                                                  std::optional<std::string> sizeText) {
    if (engine != settings_->speechEngine()) {
        return;
    }
    settings_->setLocalEngineAvailability(
        EngineAvailability(engine, std::move(status), std::move(sizeText)));
}

Handle<void> SpeechEngineProvisioner::prepare(SpeechEngineKind engine, bool userInitiated) {
    generation_ = Uuid::random();
    const Uuid generation = generation_;
    std::string locale = settings_->transcriptionLocale();
    if (task_) {
        task_->cancel();
    }
    runner_->cancel();
    if (engine != SpeechEngineKind::moonshine) {
        settings_->cancelMoonshinePreparation();
    }
    if (engine == SpeechEngineKind::appleSpeechAnalyzer && !preparation_.isSupported(engine)) {
        publishAvailability(engine,
                            Status::unavailable(EngineAvailability::kSystemSpeechUnavailable),
                            std::nullopt);
        return spawn(*main_, nothing());
    }
    if (const auto model = streamingSpeechModel(engine)) {
        if (!preparation_.isSupported(engine)) {
            publishAvailability(
                engine,
                Status::unavailable(unsupportedReason(*model, preparation_.installedMemory())),
                std::nullopt);
            return spawn(*main_, nothing());
        }
    }
    Handle<void> handle = spawn(
        *main_, prepareRun(weak_from_this(), generation, engine, std::move(locale), userInitiated));
    task_ = handle;
    return handle;
}

Task<void> SpeechEngineProvisioner::prepareRun(std::weak_ptr<SpeechEngineProvisioner> weak,
                                               Uuid generation, SpeechEngineKind engine,
                                               std::string locale, bool userInitiated) {
    auto self = weak.lock();
    if (!self || !self->isCurrent(generation) || isCancelled()) {
        co_return;
    }
    if (const auto model = streamingSpeechModel(engine)) {
        self.reset();
        co_await prepareStreaming(weak, generation, *model, userInitiated);
        co_return;
    }
    switch (engine) {
    case SpeechEngineKind::appleSpeechAnalyzer:
        self.reset();
        co_await prepareAssets(weak, generation, std::move(locale));
        break;
    case SpeechEngineKind::moonshine:
        if (self->moonshine_) {
            self->settings_->prepareMoonshine(self->moonshine_, userInitiated);
        }
        break;
    case SpeechEngineKind::online:
        if (auto refresh = self->preparation_.refreshOnlineCredentials) {
            self.reset();
            co_await refresh();
        }
        break;
    default:
        break;
    }
}

Task<void> SpeechEngineProvisioner::prepareStreaming(std::weak_ptr<SpeechEngineProvisioner> weak,
                                                     Uuid generation, StreamingSpeechModel model,
                                                     bool userInitiated) {
    auto self = weak.lock();
    if (!self) {
        co_return;
    }
    const SpeechEngineKind engine = engineKind(model);
    auto isCached = self->preparation_.isCached;
    self.reset();
    bool cached = false;
    if (isCached) {
        cached = co_await isCached(model);
    }
    self = weak.lock();
    if (!self || !self->isCurrent(generation) || isCancelled()) {
        co_return;
    }
    const std::string id(rawValue(engine));
    ModelDownloadConsent consent(self->settings_->settings(),
                                 std::string(PreferenceKeys::consentedModelDownloads));
    bool allowDownload = userInitiated;
    if (userInitiated) {
        consent.record(id);
    } else {
        UnattendedDownloadPolicy::Conditions conditions;
        conditions.networkIsExpensive = !self->settings_->isOnUnmeteredNetwork();
        const auto decision = consent.unattendedDecision(id, conditions);
        allowDownload = decision && decision->isStart();
    }
    if (!cached) {
        if (!allowDownload) {
            // The first download waits for the user; a consented one waits for an unmetered
            // network (a reconnect included).
            self->publishAvailability(engine, Status::notDownloaded(), downloadSizeText(model));
            co_return;
        }
        std::optional<std::int64_t> available;
        if (self->preparation_.availableBytes) {
            auto measure = self->preparation_.availableBytes;
            self.reset();
            available = co_await measure();
            self = weak.lock();
            if (!self || !self->isCurrent(generation) || isCancelled()) {
                co_return;
            }
        }
        if (available) {
            const StoragePreflight::Result room =
                StoragePreflight::check(*available, downloadSizeBytes(model));
            if (const auto refusal = room.message()) {
                self->publishAvailability(engine, Status::failed(*refusal), std::nullopt);
                co_return;
            }
        }
    }
    auto streaming = self->preparation_.streaming;
    Work work = [streaming, model, allowDownload,
                 cached](std::function<void(Status)> report) -> Task<void> {
        return streaming(model, allowDownload,
                         [report, cached](const ModelAvailability::Lifecycle& state) {
                             report(streamingStatus(state, cached));
                         });
    };
    Handle<void> loop =
        self->runThroughRunner(generation, engine, id + "-model-download", std::move(work));
    self.reset();
    co_await loop;
}

Task<void> SpeechEngineProvisioner::prepareAssets(std::weak_ptr<SpeechEngineProvisioner> weak,
                                                  Uuid generation, std::string locale) {
    auto self = weak.lock();
    if (!self) {
        co_return;
    }
    auto apple = self->preparation_.apple;
    Work work = [apple, locale](std::function<void(Status)> report) -> Task<void> {
        return apple(locale, [report](const SystemSpeechAssetState& state) {
            report(EngineAvailability::systemSpeechStatus(state, true, false));
        });
    };
    Handle<void> loop = self->runThroughRunner(generation, SpeechEngineKind::appleSpeechAnalyzer,
                                               kSpeechAssetReason, std::move(work));
    self.reset();
    co_await loop;
}

Handle<void> SpeechEngineProvisioner::runThroughRunner(Uuid generation, SpeechEngineKind engine,
                                                       std::string reason, Work work) {
    std::weak_ptr<SpeechEngineProvisioner> weak = weak_from_this();
    return runner_->run(
        [weak, generation, engine](const std::string& text) {
            const auto self = weak.lock();
            if (self && self->isCurrent(generation)) {
                self->publishAvailability(engine, Status::failed(text), std::nullopt);
            }
        },
        [weak, engine] {
            if (const auto self = weak.lock()) {
                // Starting over after a reconnect is not the user asking: the consent and
                // metered checks apply again.
                self->prepare(engine, false);
            }
        },
        [weak, generation, engine, reason, work] {
            return job(weak, generation, engine, reason, work);
        });
}

Task<void> SpeechEngineProvisioner::job(std::weak_ptr<SpeechEngineProvisioner> weak,
                                        Uuid generation, SpeechEngineKind engine,
                                        std::string reason, Work work) {
    auto self = weak.lock();
    if (!self || !self->isCurrent(generation) || isCancelled()) {
        co_return;
    }
    const BackgroundActivity::End endActivity = self->background_.start(reason);
    auto channel = Stream<Status>::make();
    const Continuation<Status> continuation = channel.continuation;
    std::function<void(Status)> publish = [weak, generation, engine](Status status) {
        const auto owner = weak.lock();
        if (owner && owner->isCurrent(generation)) {
            owner->publishAvailability(engine, std::move(status), std::nullopt);
        }
    };
    Handle<void> consumer = spawn(*self->main_, consume(publish, std::move(channel.stream)));
    self.reset();
    std::function<void(Status)> report = [continuation](Status status) {
        continuation.yield(std::move(status));
    };
    std::exception_ptr failure;
    try {
        co_await work(report);
    } catch (...) {
        failure = std::current_exception();
    }
    report = nullptr;
    continuation.finish();
    co_await consumer;
    endActivity();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace orlune
