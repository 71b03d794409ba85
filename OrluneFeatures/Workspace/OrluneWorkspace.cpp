#include "OrluneFeatures/Workspace/OrluneWorkspace.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Child.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Net/NetworkMonitorReachability.hpp"
#include "Core/Net/RetryPolicy.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "Core/Services/NoInterruptionResume.hpp"
#include "OrluneFeatures/Import/AudioFileImportError.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneFeatures/Settings/SpeechEngineChoice.hpp"
#include "OrluneFeatures/Workspace/ModelStorageSpace.hpp"
#include "OrluneFeatures/Workspace/OnDeviceSpeechRuntime.hpp"
#include "OrluneFeatures/Workspace/TakeStore.hpp"
#include "OrluneSpeech/Capture/AudioEngineCapture.hpp"
#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"
#include "OrluneSpeech/Moonshine/MoonshineSpeechTranscriber.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "OrluneSpeech/Online/OnlineSpeechTranscriber.hpp"
#include "OrluneSpeech/Recording/MicAudioRecorder.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechTranscriber.hpp"
#include "OrluneSpeech/Streaming/UnavailableStreamingRecognizerKit.hpp"
#include "OrluneSpeech/System/SystemSpeechTranscriber.hpp"

#include <set>
#include <stdexcept>
#include <utility>

namespace orlune {

namespace {

const Logger& persistenceLog() {
    return OrluneLog::category("persistence");
}

Task<void> awaitHook(std::function<Task<void>()> hook) {
    if (hook) {
        co_await hook();
    }
}

Task<void> onMain(Executor* main, std::function<Task<void>()> work) {
    co_await switchTo(*main);
    co_await work();
}

Task<void> prepareStreamingModel(std::shared_ptr<StreamingSpeechModelManager> models,
                                 StreamingSpeechModelManager::PrepareOptions options,
                                 StreamingSpeechModelManager::StateHandler onState) {
    co_await models->prepare(options, std::move(onState));
}

Task<bool> isModelOnDisk(Executor* workers, StreamingSpeechModel model) {
    co_await switchTo(*workers);
    co_return StreamingSpeechModelFiles::shared().isDownloaded(model);
}

Task<void> runDetachedRefresh(std::function<Task<void>()> refresh) {
    co_await refresh();
}

} // namespace

std::shared_ptr<OrluneWorkspace> OrluneWorkspace::make(std::shared_ptr<DictationStore> store,
                                                       std::shared_ptr<SettingsStore> settingsStore,
                                                       std::shared_ptr<AudioFileStore> audioStore,
                                                       bool persistenceDegraded,
                                                       OrluneWorkspaceAdapters adapters) {
    if (!store || !settingsStore || !audioStore || !adapters.makeOnlineSettings() ||
        !adapters.makeAccountService() || !adapters.makeRewrite() || !adapters.rewriteGenerator() ||
        !adapters.fakeFallback() || adapters.platform.workers == nullptr) {
        throw std::invalid_argument("OrluneWorkspace needs its stores, factories and workers");
    }
    std::shared_ptr<OrluneWorkspace> workspace(
        new OrluneWorkspace(std::move(store), std::move(settingsStore), std::move(audioStore),
                            persistenceDegraded, std::move(adapters)));
    workspace->install();
    return workspace;
}

OrluneWorkspace::OrluneWorkspace(std::shared_ptr<DictationStore> store,
                                 std::shared_ptr<SettingsStore> settingsStore,
                                 std::shared_ptr<AudioFileStore> audioStore,
                                 bool persistenceDegraded, OrluneWorkspaceAdapters adapters)
    : main_(adapters.platform.main != nullptr ? adapters.platform.main : &Executor::main())
    , workers_(adapters.platform.workers)
    , systemSpeech_(adapters.platform.systemSpeech)
    , store_(std::move(store))
    , settingsStore_(std::move(settingsStore))
    , audioStore_(std::move(audioStore))
    , persistenceDegraded_(persistenceDegraded)
    , adapters_(std::move(adapters))
    , systemModelAvailable_(adapters_.systemModelAvailable) {
    OrluneWorkspaceAdapters::Platform& platform = adapters_.platform;
    // 1. The model managers.
    std::shared_ptr<StreamingRecognizerKit> kit = platform.streamingKit;
    if (!kit) {
        kit = std::make_shared<UnavailableStreamingRecognizerKit>();
    }
    streamingKit_ = kit;
    nemotronModels_ =
        StreamingSpeechModelManager::make({StreamingSpeechModel::nemotron, kit, nullptr, {}});
    parakeetModels_ =
        StreamingSpeechModelManager::make({StreamingSpeechModel::parakeet, kit, nullptr, {}});
    MoonshineModelManager::Parts moonshine =
        platform.moonshine
            ? platform.moonshine()
            : OnDeviceSpeechRuntime::moonshine(
                  *settingsStore_, OnDeviceSpeechRuntime::open(*settingsStore_), *workers_);
    moonshine.executor = workers_;
    moonshineModels_ = MoonshineModelManager::make(std::move(moonshine));

    // 2.
    appleSpeechAssets_ = SystemSpeechAssetManager::make(systemSpeech_);

    // 4. The library models.
    auto clock = std::make_shared<SystemDateProvider>();
    history_ = std::make_shared<HistoryViewModel>(store_, *main_);
    folders_ = std::make_shared<FoldersViewModel>(store_, clock, *main_);
    dictionary_ = std::make_shared<DictionaryViewModel>(store_, *main_, clock);
    snippets_ = std::make_shared<SnippetsViewModel>(store_, *main_, clock);
    notes_ = std::make_shared<NotesViewModel>(store_, audioStore_, clock, *main_);
    // What an earlier run kept for an undo it can no longer offer; swept once the library is
    // read (sweepRecordingsOfDeletedNotes). What this run holds joins the file for the next.
    heldNoteRecordings_ = std::make_shared<HeldNoteRecordings>(
        HeldNoteRecordings::fileBeside(audioStore_->directory()));
    heldAtLaunch_ = heldNoteRecordings_->held();
    notes_->setHeldRecordings(heldNoteRecordings_);
    history_->setRecordings(audioStore_, heldNoteRecordings_);
    keptUploads_ = std::make_shared<KeptUploadRecordings>();
    style_ = std::make_shared<StyleViewModel>(settingsStore_, StylePreset::builtIns());

    // 5. A first launch stores the preferred engine before anything reads it; the probes read
    // the model folders only then.
    if (!settingsStore_->string(PreferenceKeys::speechEngine)) {
        const SpeechEngineKind preferred = adapters_.preferredSpeechEngine
                                               ? *adapters_.preferredSpeechEngine
                                               : engineProbes().defaultEngineKind();
        settingsStore_->setString(std::string(rawValue(preferred)), PreferenceKeys::speechEngine);
    }
    // 6 and 7.
    const TranscriptionEngine initial =
        adapters_.initialEngine ? *adapters_.initialEngine : probeInitialEngine();

    // 8.
    if (adapters_.recordsAudio) {
        liveAudioTap_ = std::make_shared<LiveAudioTap>();
        sessionAudioRecorder_ = std::make_shared<MicAudioRecorder>(audioStore_, liveAudioTap_);
        takeTranscripts_ = std::make_shared<TakeTranscripts>(audioStore_->directory());
    }
    unsavedTakes_ = UnsavedTakes::make({.store = store_,
                                        .transcripts = takeTranscripts_,
                                        .main = main_,
                                        .persists = !persistenceDegraded_});
    takeStore_ = std::make_shared<TakeStore>(store_, unsavedTakes_);
    // 9 to 11.
    settings_ = makeSettingsViewModel(initial);
    if (const auto notice = settings_->engineFallbackNotice()) {
        // Said once a launch; the settings keep saying it until the user picks an engine.
        OrluneLog::speech().notice(*notice);
    }
    account_ = std::make_shared<AppleAccountViewModel>(adapters_.makeAccountService()());
    rewriteLifecycle_ = adapters_.makeRewrite()(settings_, systemModelAvailable_);
    if (!rewriteLifecycle_) {
        throw std::invalid_argument("OrluneWorkspace needs a rewrite-model lifecycle");
    }
}

OrluneWorkspace::~OrluneWorkspace() = default;

void OrluneWorkspace::install() {
    if (persistenceDegraded_) {
        // Shown through persistenceDegraded(); logged so that a report of lost dictations can
        // be traced to this launch.
        persistenceLog().error(kDegradedLogMessage);
    }
    std::weak_ptr<SettingsViewModel> weakSettings = settings_;
    // 12 and 13.
    history_->setDefaultFolderID([weakSettings]() -> std::optional<Uuid> {
        const auto settings = weakSettings.lock();
        return settings ? settings->defaultFolderID() : std::nullopt;
    });
    notes_->setDefaultFolderID([weakSettings]() -> std::optional<Uuid> {
        const auto settings = weakSettings.lock();
        return settings ? settings->defaultFolderID() : std::nullopt;
    });
    // 14.
    std::weak_ptr<OrluneWorkspace> weak = weak_from_this();
    settings_->setOnSelectStyle([weak](const StylePreset& preset) {
        if (const auto self = weak.lock()) {
            self->selectStyle(preset.id());
        }
    });
    // 15.
    if (adapters_.configuresModelLifecycle) {
        watchPolishingMode();
        installOfflineTranscriberFactory();
    }
}

void OrluneWorkspace::watchPolishingMode() {
    const std::shared_ptr<OnlineCleanupSettingsReading> cleanup = settings_->onlineCleanup();
    lastPolishingMode_ = cleanup->mode();
    std::weak_ptr<OrluneWorkspace> weak = weak_from_this();
    // The online settings announce every change; only a new polishing mode reaches the
    // lifecycle, as the mode setter's callback would.
    polishingModeWatch_ = cleanup->observeChanges([weak] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        const PolishingMode mode = self->settings_->onlineCleanup()->mode();
        if (self->lastPolishingMode_ == mode) {
            return;
        }
        self->lastPolishingMode_ = mode;
        self->rewriteLifecycle_->polishingModeChanged(mode);
    });
}

TranscriptionEngine OrluneWorkspace::probeInitialEngine() const {
    // No tap, no online engine: only the engine the factory would pick is wanted, and nothing
    // of this probe is kept.
    const std::shared_ptr<const SystemSpeechRuntime> runtime = systemSpeech_;
    SpeechEngineFactory::Makers makers;
    makers.system = [runtime, this]() -> SpeechEngineFactory::Transcriber {
        SystemSpeechTranscriber::Dependencies parts;
        parts.runtime = runtime;
        parts.executor = workers_;
        return SystemSpeechTranscriber::make(nullptr, std::move(parts));
    };
    makers.streaming = &SpeechEngineFactory::Makers::streamingKitUnavailable;
    makers.moonshine = [] { return SpeechEngineFactory::Transcriber(nullptr); };
    const SpeechEngineFactory factory(engineEnvironment(), std::move(makers));
    const SpeechEngineKind kind = SpeechEngineChoice::resolve(*settingsStore_);
    if (kind == SpeechEngineKind::moonshine && factory.isSupported(kind)) {
        return TranscriptionEngine::moonshine;
    }
    const SpeechEngineFactory::Transcriber transcriber =
        factory.make(kind, {}, adapters_.fakeFallback());
    return transcriber ? transcriber->engine() : TranscriptionEngine::fake;
}

std::shared_ptr<SettingsViewModel>
OrluneWorkspace::makeSettingsViewModel(TranscriptionEngine initialEngine) {
    online_ = adapters_.makeOnlineSettings()();
    SettingsViewModel::Inputs inputs;
    inputs.settings = settingsStore_;
    inputs.engine = initialEngine;
    inputs.activeStyle = style_->active();
    inputs.styleOptions = style_->customization().resolvedStyles(style_->defaults());
    inputs.appleIntelligenceAvailable =
        adapters_.appleIntelligenceAvailable.value_or(adapters_.systemModelAvailable);
    inputs.onlineCleanup = online_.cleanup;
    inputs.onlineTranscription = online_.transcription;
    inputs.images = online_.images;
    inputs.audioInputEnumerator = adapters_.audioInputEnumerator;
    inputs.networkCost = adapters_.networkCost;
    const SpeechEngineOffer offer = engineOffer();
    if (adapters_.availability) {
        inputs.availabilityProvider = adapters_.availability;
    } else {
        inputs.availabilityProvider = [offer](SpeechEngineKind kind) {
            return offer.availability(kind);
        };
    }
    inputs.engineUnavailableReason = [offer](SpeechEngineKind kind) {
        return offer.unavailableReason(kind);
    };
    inputs.setHapticsEnabled = adapters_.platform.setHapticsEnabled;
    inputs.servingEngine = [probes = engineProbes()](SpeechEngineKind kind) {
        return probes.servingKind(kind).value_or(kind);
    };
    inputs.defaultEngine = adapters_.preferredSpeechEngine ? *adapters_.preferredSpeechEngine
                                                           : engineProbes().defaultEngineKind();
    inputs.makeOnlineAudioTranscriber = [](OnlineTranscriptionConfiguration configuration,
                                           SettingsViewModel::CredentialSource credential,
                                           std::shared_ptr<HTTPTransport> transport) {
        return std::make_shared<OnlineAudioTranscriber>(
            std::move(configuration), std::move(credential), std::move(transport));
    };
    inputs.systemSpeech = systemSpeech_;
    inputs.mainExecutor = main_;
    inputs.background = workers_;
    auto settings = std::make_shared<SettingsViewModel>(std::move(inputs));
    settings->setActiveStyleName(style_->active().name());
    return settings;
}

std::uint64_t OrluneWorkspace::installedMemory() const {
    return adapters_.platform.installedMemory();
}

SpeechEngineFactory OrluneWorkspace::engineFactory() const {
    const std::shared_ptr<const SystemSpeechRuntime> runtime = systemSpeech_;
    Executor* workers = workers_;
    const std::shared_ptr<LiveAudioTap> tap = liveAudioTap_;
    const auto makeEngine = adapters_.platform.makeAudioEngine;
    SpeechEngineFactory::Makers makers;
    makers.system = [runtime, workers, tap, makeEngine]() -> SpeechEngineFactory::Transcriber {
        SystemSpeechTranscriber::Dependencies parts;
        parts.runtime = runtime;
        parts.executor = workers;
        if (makeEngine) {
            parts.makeCapture = [makeEngine](std::shared_ptr<LiveAudioTap> writer) {
                return std::make_unique<AudioEngineCapture>(std::move(writer), makeEngine());
            };
        }
        return SystemSpeechTranscriber::make(tap, std::move(parts));
    };
    // Asked only where the models' runtime is there; without one (this system's kit) the
    // factory hands those takes to the system engine before any model is tried.
    makers.streaming =
        [nemotron = nemotronModels_, parakeet = parakeetModels_, tap, workers, makeEngine](
            SpeechEngineKind kind,
            SpeechEngineFactory::Transcriber fallback) -> SpeechEngineFactory::Transcriber {
        StreamingSpeechTranscriber::Parts parts;
        parts.model = kind == SpeechEngineKind::nemotron ? StreamingSpeechModel::nemotron
                                                         : StreamingSpeechModel::parakeet;
        parts.models = kind == SpeechEngineKind::nemotron ? nemotron : parakeet;
        parts.fallback = std::move(fallback);
        parts.audioTap = tap;
        parts.executor = workers;
        if (makeEngine) {
            parts.makeCapture = [makeEngine](std::shared_ptr<LiveAudioTap> writer) {
                return std::make_unique<StreamingAudioCapture>(std::move(writer), nullptr,
                                                               makeEngine());
            };
        }
        return StreamingSpeechTranscriber::make(std::move(parts));
    };
    makers.moonshine = [models = moonshineModels_, tap, workers,
                        makeEngine]() -> SpeechEngineFactory::Transcriber {
        MoonshineSpeechTranscriber::Parts parts;
        parts.models = models;
        parts.audioTap = tap;
        parts.executor = workers;
        if (makeEngine) {
            parts.makeCapture = [makeEngine](std::shared_ptr<LiveAudioTap> writer) {
                return std::make_unique<StreamingAudioCapture>(std::move(writer), nullptr,
                                                               makeEngine());
            };
        }
        return MoonshineSpeechTranscriber::make(std::move(parts));
    };
    return SpeechEngineFactory(engineEnvironment(), std::move(makers));
}

std::shared_ptr<SpeechTranscribing> OrluneWorkspace::makeTranscriber() {
    // The engine the settings show: a stored engine that does not serve the locale gives the
    // system engine, as in the settings model, never an English-only engine for other speech.
    const SpeechEngineKind kind = SpeechEngineChoice::resolve(*settingsStore_);
    std::shared_ptr<OrluneWorkspace> self = shared_from_this();
    return engineFactory().make(
        kind, [self] { return self->makeOnlineTranscriber(); }, adapters_.fakeFallback());
}

std::shared_ptr<AudioTranscribing> OrluneWorkspace::makeOnlineFileTranscriber() const {
    const std::shared_ptr<OnlineTranscriptionSettingsReading> online =
        settings_->onlineTranscription();
    OnlineTranscriptionConfiguration configuration = online->configuration();
    return std::make_shared<OnlineAudioTranscriber>(
        configuration, [online, configuration] { return online->apiKey(configuration); },
        online->httpTransport());
}

std::shared_ptr<SpeechTranscribing> OrluneWorkspace::makeOnlineTranscriber() {
    auto file = std::dynamic_pointer_cast<OnlineAudioTranscriber>(makeOnlineFileTranscriber());
    OnlineSpeechTranscriber::Dependencies parts;
    parts.executor = workers_;
    return OnlineSpeechTranscriber::make(std::move(file), liveAudioTap_, std::move(parts));
}

std::shared_ptr<InterruptionResuming> OrluneWorkspace::makeInterruptionResumer() const {
    return std::make_shared<NoInterruptionResume>();
}

std::shared_ptr<RewriteGenerating> OrluneWorkspace::rewriteGenerator() const {
    return adapters_.rewriteGenerator()(rewriteLifecycle_->manager());
}

std::shared_ptr<SpeechEngineProvisioner> OrluneWorkspace::speechProvisioner() {
    if (speechProvisioner_) {
        return speechProvisioner_;
    }
    SpeechEngineProvisioner::Preparation preparation;
    preparation.apple =
        [assets = appleSpeechAssets_](std::string locale,
                                      std::function<void(const SystemSpeechAssetState&)> onState) {
            return assets->prepare(std::move(locale), std::move(onState));
        };
    preparation.streaming =
        [nemotron = nemotronModels_, parakeet = parakeetModels_](
            StreamingSpeechModel model, bool allowDownload,
            std::function<void(const StreamingSpeechModelManager::State&)> onState) -> Task<void> {
        std::shared_ptr<StreamingSpeechModelManager> manager =
            model == StreamingSpeechModel::nemotron ? nemotron : parakeet;
        StreamingSpeechModelManager::PrepareOptions options;
        options.allowDownload = allowDownload;
        return prepareStreamingModel(std::move(manager), options, std::move(onState));
    };
    const std::uint64_t memory = installedMemory();
    const SpeechEngineFactory probes = engineFactory();
    preparation.isSupported = [probes](SpeechEngineKind kind) { return probes.isSupported(kind); };
    preparation.isCached = [workers = workers_](StreamingSpeechModel model) -> Task<bool> {
        return isModelOnDisk(workers, model);
    };
    preparation.availableBytes = [workers = workers_] {
        return ModelStorageSpace::cachesAvailableBytes(workers);
    };
    preparation.refreshOnlineCredentials = online_.refreshTranscriptionCredentials;
    preparation.installedMemory = [memory] { return memory; };
    std::shared_ptr<ReachabilityObserving> reachability =
        adapters_.platform.makeReachability ? adapters_.platform.makeReachability()
                                            : std::make_shared<NetworkMonitorReachability>();
    auto runner = std::make_shared<DurableProvisionRunner>(
        std::move(reachability), RetryPolicy::modelProvisioning(), *main_);
    speechProvisioner_ = std::make_shared<SpeechEngineProvisioner>(
        settings_, std::move(preparation), moonshineModels_, adapters_.backgroundActivity,
        std::move(runner), *main_);
    return speechProvisioner_;
}

const std::vector<std::string>& OrluneWorkspace::vocabularyTerms() const {
    return dictionary_->cachedVocabularyTerms();
}

const std::vector<Dictation>& OrluneWorkspace::dictations() const {
    return history_->dictations();
}

bool OrluneWorkspace::hasPersonalization() const {
    if (!dictionary_->words().empty()) {
        return true;
    }
    if (!snippets_->snippets().empty()) {
        return true;
    }
    return style_->active().id() != StylePreset::standard().id();
}

void OrluneWorkspace::mirrorStyles() {
    settings_->setActiveStyle(style_->active());
    settings_->setActiveStyleName(style_->active().name());
    settings_->setStyleOptions(style_->customization().resolvedStyles(style_->defaults()));
}

void OrluneWorkspace::selectStyle(const std::string& id) {
    style_->select(id);
    mirrorStyles();
}

std::optional<StylePreset> OrluneWorkspace::addCustomStyle(std::string name,
                                                           std::optional<std::string> instruction) {
    std::optional<StylePreset> added = style_->addCustom(std::move(name), std::move(instruction));
    mirrorStyles();
    return added;
}

// --- Start-up ----------------------------------------------------------------------------

Task<void> OrluneWorkspace::load(LoadHooks hooks) {
    return loadRun(shared_from_this(), std::move(hooks));
}

Task<void> OrluneWorkspace::loadRun(std::shared_ptr<OrluneWorkspace> self, LoadHooks hooks) {
    if (self->didLoad_) {
        co_return;
    }
    if (self->loadTask_) {
        const Handle<void> running = *self->loadTask_;
        co_await running;
        co_return;
    }
    Handle<void> task = spawn(*self->main_, startUp(self, std::move(hooks)));
    self->loadTask_ = task;
    try {
        co_await task;
    } catch (...) {
        // The start-up body reports nothing; whatever ended it, the workspace counts as loaded.
    }
    self->didLoad_ = true;
    self->loadTask_.reset();
}

Task<void> OrluneWorkspace::startUp(std::shared_ptr<OrluneWorkspace> self, LoadHooks hooks) {
    // 1.
    if (hooks.isStillNeeded) {
        const bool needed = co_await hooks.isStillNeeded();
        if (!needed) {
            co_return;
        }
    }
    const OrluneWorkspaceAdapters& adapters = self->adapters_;
    // 2.
    if (adapters.configuresModelLifecycle && adapters.preheatsModels) {
        self->speechProvisioner()->start();
        self->rewriteLifecycle_->start();
    }
    // 3.
    if (adapters.refreshesDeviceState) {
        self->settings_->startAudioInputRefresh();
    }
    // 4.
    if (self->online_.cleanup && self->online_.cleanup->mode() == PolishingMode::online &&
        self->online_.refreshCleanupCredentials) {
        spawn(*self->main_, runDetachedRefresh(self->online_.refreshCleanupCredentials));
    }
    // 5.
    if (self->online_.refreshImageCredentials) {
        spawn(*self->main_, runDetachedRefresh(self->online_.refreshImageCredentials));
    }
    // Beside the loads, so that the saved-audio summary below counts what stays.
    Handle<void> keptSweep = spawn(*self->main_, sweepKeptUploads(self));
    // 6.
    co_await awaitHook(hooks.beforeLibraryLoad);
    // 7. Six loads started together, awaited in this order.
    Executor* main = self->main_;
    const auto history = self->history_;
    const auto dictionary = self->dictionary_;
    const auto snippets = self->snippets_;
    const auto notes = self->notes_;
    const auto folders = self->folders_;
    Handle<void> historyLoad =
        spawn(*main, onMain(main, [history] { return history->enqueue(history->load()); }));
    Handle<void> dictionaryLoad = spawn(
        *main, onMain(main, [dictionary] { return dictionary->enqueue(dictionary->load()); }));
    Handle<void> snippetsLoad =
        spawn(*main, onMain(main, [snippets] { return snippets->enqueue(snippets->load()); }));
    Handle<void> notesLoad = spawn(*main, onMain(main, [notes] { return notes->load(); }));
    Handle<void> foldersLoad =
        spawn(*main, onMain(main, [folders] { return folders->enqueue(folders->load()); }));
    std::optional<Handle<void>> audioLoad;
    if (adapters.refreshesDeviceState) {
        co_await keptSweep;
        audioLoad = spawn(*main, refreshSavedAudio(self));
    }
    co_await historyLoad;
    co_await dictionaryLoad;
    co_await snippetsLoad;
    co_await notesLoad;
    co_await foldersLoad;
    if (audioLoad) {
        co_await *audioLoad;
    }
    co_await sweepRecordingsOfDeletedNotes(self);
    co_await keptSweep;
    // 8.
    co_await awaitHook(hooks.afterLibraryLoad);
}

Task<void> OrluneWorkspace::sweepRecordingsOfDeletedNotes(std::shared_ptr<OrluneWorkspace> self) {
    const std::vector<std::string> held = std::exchange(self->heldAtLaunch_, {});
    if (held.empty()) {
        co_return;
    }
    // Read from the store, not the lists: a list whose load failed is empty, and an empty list
    // must not count as "no record refers to it".
    std::set<std::string> referred;
    try {
        const std::vector<Dictation> dictations = co_await self->store_->allDictations();
        const std::vector<Note> notes = co_await self->store_->allNotes();
        for (const Dictation& d : dictations) {
            if (d.audio) {
                referred.insert(d.audio->filename);
            }
        }
        for (const Note& n : notes) {
            if (n.audio) {
                referred.insert(n.audio->filename);
            }
        }
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        OrluneLog::category("Notes").error(
            "Recordings of deleted notes not swept: the library could not be read: " +
            errorDescription(std::current_exception()));
        co_return;
    }
    const std::shared_ptr<AudioFileStore> audio = self->audioStore_;
    const std::shared_ptr<HeldNoteRecordings> ledger = self->heldNoteRecordings_;
    co_await switchTo(*self->workers_);
    int removed = 0;
    for (const std::string& name : held) {
        if (!referred.contains(name)) {
            audio->delete_(RecordedAudio{name, Duration()});
            ++removed;
        }
    }
    // A recording a record refers to again (its note was brought back) is no longer held.
    ledger->release(held);
    if (removed > 0) {
        OrluneLog::category("Notes").notice("Removed " + std::to_string(removed) +
                                            " recordings of notes deleted before this start");
    }
}

Task<Dictation> OrluneWorkspace::sendKeptUploadAgain(std::filesystem::path recording) {
    return resend(shared_from_this(), std::move(recording));
}

Task<Dictation> OrluneWorkspace::resend(std::shared_ptr<OrluneWorkspace> self,
                                        std::filesystem::path recording) {
    // Only a recording of the kept ones goes out, never another file named by the caller.
    if (!self->keptUploads_->contains(recording)) {
        throw OrluneError::transcriberUnavailable("the kept recording is no longer there");
    }
    AudioFileImporter importer = self->makeAudioFileImporter();
    importer.transcriber = self->makeOnlineFileTranscriber();
    const SettingsViewModel& settings = *self->settings_;
    Dictation saved;
    try {
        Task<Dictation> sending =
            importer.importFile(recording, settings.transcriptionLocale(), self->vocabularyTerms(),
                                settings.activeStyle(), TranscriptionEngine::onlineAPI);
        saved = co_await std::move(sending);
    } catch (const AudioFileImportError&) {
        throw OrluneError::noSpeechDetected();
    }
    // Sent and saved: the recording has done its work.
    self->keptUploads_->remove(recording);
    co_return saved;
}

void OrluneWorkspace::discardKeptUpload(const std::filesystem::path& recording) {
    keptUploads_->remove(recording);
}

Task<void> OrluneWorkspace::sweepKeptUploads(std::shared_ptr<OrluneWorkspace> self) {
    const std::shared_ptr<KeptUploadRecordings> kept = self->keptUploads_;
    co_await switchTo(*self->workers_);
    const std::int64_t removed = kept->removeWrittenBefore(
        std::filesystem::file_time_type::clock::now() - KeptUploadRecordings::kLongestKept);
    if (removed > 0) {
        OrluneLog::speech().notice("Removed " + std::to_string(removed) +
                                   " recordings of failed uploads kept longer than a week");
    }
}

Task<void> OrluneWorkspace::refreshSavedAudioState() {
    return refreshSavedAudio(shared_from_this());
}

Task<void> OrluneWorkspace::refreshSavedAudio(std::shared_ptr<OrluneWorkspace> self) {
    co_await switchTo(*self->main_);
    const SavedAudioSummary summary = co_await self->savedAudioSummary(*self->workers_);
    if (summary == self->savedAudioState_) {
        co_return;
    }
    self->savedAudioState_ = summary;
    self->observation_.notify(Property::savedAudioState);
}

Task<void> OrluneWorkspace::reloadHistory() {
    return onMain(main_, [history = history_] { return history->enqueue(history->load()); });
}

} // namespace orlune
