#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/RewriteModels/RewriteModelPreparing.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Log/LogCapture.hpp"
#include "Core/Services/ReachabilityObserving.hpp"
#include "OrluneData/Store/InMemoryDictationStore.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspace.hpp"
#include "OrluneFeatures/Workspace/RewriteModelLifecycle.hpp"
#include "OrluneSpeech/Engines/UnsupportedSpeechTranscriber.hpp"
#include "OrluneSpeech/Moonshine/MoonshineLibrary.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"
#include "OrluneSpeech/Streaming/UnavailableStreamingRecognizerKit.hpp"
#include "OrluneSpeech/System/SpeechAnalyzer.hpp"
#include "tests/OrluneFeatures/Account/AccountFakes.hpp"
#include "tests/OrluneFeatures/Fakes/SettingsFakes.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Settings/RecordingSettingsStore.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlune::workspacetest {

inline constexpr std::uint64_t kGiB = 1024ULL * 1024 * 1024;

// Points the XDG folders at a temporary folder for the life of the object.
class ScopedXdgFolders {
public:
    explicit ScopedXdgFolders(const std::filesystem::path& root) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            const std::filesystem::path folder = root / name;
            std::filesystem::create_directories(folder);
            ::setenv(name, folder.c_str(), 1);
        }
    }
    ~ScopedXdgFolders() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    ScopedXdgFolders(const ScopedXdgFolders&) = delete;
    ScopedXdgFolders& operator=(const ScopedXdgFolders&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A system speech runtime that is there (or not), for the engine decisions; it never listens.
class StubSpeechRuntime final : public SystemSpeechRuntime {
public:
    explicit StubSpeechRuntime(bool available)
        : available_(available) {}
    std::optional<std::string> unavailableReason() const override {
        if (available_) {
            return std::nullopt;
        }
        return std::string("no recogniser in this test");
    }
    std::optional<std::string> supportedLocale(const std::string& identifier) const override {
        return identifier;
    }
    bool assetsInstalled(const std::string&) const override { return available_; }
    Task<void> ensureAssets(std::string) const override { co_return; }
    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const std::string&, bool) const override {
        return nullptr;
    }

private:
    bool available_;
};

// A runtime for the streaming models that says it is there (as a future build's would); its
// recognizers are this system's, which fail to load, so takes still hand over.
class RunningStreamingKit final : public StreamingRecognizerKit {
public:
    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    std::shared_ptr<StreamingRecognizer> makeRecognizer(StreamingSpeechModel model) override {
        return UnavailableStreamingRecognizerKit().makeRecognizer(model);
    }
};

// A Moonshine library that is there (as its library or the speech runtime would be) and loads
// no model: every call fails.
class IdleMoonshineLibrary final : public MoonshineLibrary {
public:
    std::int32_t loadTranscriberFromFiles(const char*, std::uint32_t, const moonshine_option*,
                                          std::uint64_t, std::int32_t) override {
        return -1;
    }
    void freeTranscriber(std::int32_t) override {}
    std::int32_t createStream(std::int32_t, std::uint32_t, float) override { return -1; }
    void freeStream(std::int32_t, std::int32_t) override {}
    std::int32_t startStream(std::int32_t, std::int32_t) override { return -1; }
    std::int32_t stopStream(std::int32_t, std::int32_t) override { return -1; }
    std::int32_t addAudioToStream(std::int32_t, std::int32_t, const float*, std::uint64_t,
                                  std::int32_t, std::uint32_t) override {
        return -1;
    }
    std::int32_t transcribeStream(std::int32_t, std::int32_t, std::uint32_t,
                                  moonshine_transcript**) override {
        return -1;
    }
    std::int32_t transcribeWithoutStreaming(std::int32_t, const float*, std::uint64_t, std::int32_t,
                                            std::uint32_t, moonshine_transcript**) override {
        return -1;
    }
    std::string errorText(std::int32_t) override { return "no Moonshine model in this test"; }
};

// Network reports the test sends by hand.
class ManualReachability final : public ReachabilityObserving {
public:
    void start(std::function<void(bool)> onChange) override {
        ++starts;
        handler = std::move(onChange);
    }
    void stop() override {}
    void report(bool usable) const {
        if (handler) {
            handler(usable);
        }
    }
    int starts = 0;
    std::function<void(bool)> handler;
};

// A rewrite-model preparer whose preparations end when the test says so.
class ScriptedPreparer final : public RewriteModelPreparing {
public:
    struct Call {
        std::optional<ModelCacheHealth> health;
        bool permitsDownload = false;
        StateObserver onState;
        CompletionSource<void> end;
    };

    ScriptedPreparer(std::string repoID, Executor& executor)
        : repoID_(std::move(repoID))
        , executor_(&executor) {}

    const std::string& modelRepoID() const override { return repoID_; }
    Task<void> prepare(std::optional<ModelCacheHealth> knownHealth, bool permitsDownload,
                       StateObserver onState) override {
        auto call =
            std::make_shared<Call>(Call{knownHealth, permitsDownload, std::move(onState), {}});
        calls.push_back(call);
        return wait(call);
    }
    Task<void> unload() override {
        ++unloads;
        co_return;
    }

    std::vector<std::shared_ptr<Call>> calls;
    int unloads = 0;

private:
    static Task<void> wait(std::shared_ptr<Call> call) { co_await call->end.completion(); }
    std::string repoID_;
    Executor* executor_;
};

// Online polishing settings that announce a change of their mode, as the real ones do.
class NotifyingCleanup final : public OnlineCleanupSettingsReading {
public:
    void setMode(PolishingMode mode) {
        mode_ = mode;
        const auto observers = observers_;
        for (const auto& observer : *observers) {
            observer();
        }
    }
    PolishingMode mode() const override { return mode_; }
    std::string providerDisplayName() const override { return "Anthropic"; }
    bool isReady() const override { return false; }
    Subscription observeChanges(std::function<void()> observer) const override {
        observers_->push_back(std::move(observer));
        return {};
    }
    PolishingProvider provider() const override { return PolishingProvider::anthropic; }
    bool apiKeyConfigured() const override { return false; }
    bool isLoadingCredential() const override { return false; }
    std::shared_ptr<RewriteGenerating> makeTransformGenerator() const override { return nullptr; }
    std::shared_ptr<RefinementStage>
    makeRewriteStage(const std::vector<CustomWord>&) const override {
        return nullptr;
    }

private:
    PolishingMode mode_ = PolishingMode::onDevice;
    std::shared_ptr<std::vector<std::function<void()>>> observers_ =
        std::make_shared<std::vector<std::function<void()>>>();
};

class NullGenerator final : public RewriteGenerating {
public:
    Task<std::string> generate(std::string, std::string, std::string raw) override {
        co_return raw;
    }
};

// A workspace over temporary XDG folders, an in-memory library, a recording settings store and
// fakes for the online settings and the account; everything on one manual executor.
struct WorkspaceRig {
    testsupport::TempDirectory folder{"orlune-workspace"};
    ScopedXdgFolders xdg{folder.path()};
    ManualExecutor main;
    ThreadPool workers{1};
    LogCapture log;
    std::shared_ptr<DictationStore> store = std::make_shared<InMemoryDictationStore>();
    std::shared_ptr<testsupport::RecordingSettingsStore> settingsStore =
        std::make_shared<testsupport::RecordingSettingsStore>();
    std::shared_ptr<AudioFileStore> audioStore =
        std::make_shared<AudioFileStore>(folder.path() / "OrluneAudio");
    std::shared_ptr<settingstest::FakeOnlineCleanup> cleanup =
        std::make_shared<settingstest::FakeOnlineCleanup>();
    std::shared_ptr<settingstest::FakeOnlineTranscription> transcription =
        std::make_shared<settingstest::FakeOnlineTranscription>();
    std::shared_ptr<settingstest::FakeImages> images = std::make_shared<settingstest::FakeImages>();
    std::shared_ptr<accounttest::ScriptedAccountService> account =
        std::make_shared<accounttest::ScriptedAccountService>();
    std::shared_ptr<ManualReachability> reachability = std::make_shared<ManualReachability>();
    std::vector<std::shared_ptr<ScriptedPreparer>> preparers;
    std::uint64_t memory = 16 * kGiB;
    bool systemSpeech = true;
    // The system speech runtime; a stub that is there (or not, by systemSpeech) when null.
    std::shared_ptr<SystemSpeechRuntime> systemRuntime;
    // The streaming models' runtime; this system's (none) when null.
    std::shared_ptr<StreamingRecognizerKit> streamingKit;
    // What runs Moonshine (a library that loads no model); none when null ("no Moonshine in
    // this test.").
    std::shared_ptr<MoonshineLibrary> moonshineLibrary = std::make_shared<IdleMoonshineLibrary>();
    int fallbacks = 0;

    WorkspaceRig() { Executor::setMain(&main); }
    ~WorkspaceRig() {
        main.runUntilIdle();
        Executor::setMain(nullptr);
    }
    WorkspaceRig(const WorkspaceRig&) = delete;
    WorkspaceRig& operator=(const WorkspaceRig&) = delete;

    OrluneWorkspaceAdapters adapters() {
        OrluneWorkspaceAdapters::Platform platform;
        platform.main = &main;
        platform.workers = &workers;
        platform.systemSpeech =
            systemRuntime ? systemRuntime : std::make_shared<StubSpeechRuntime>(systemSpeech);
        platform.installedMemory = [this] { return memory; };
        platform.streamingKit = streamingKit;
        platform.moonshine = [this] {
            MoonshineModelManager::Parts parts;
            parts.directory = folder.path() / "moonshine";
            parts.library = moonshineLibrary;
            parts.libraryUnavailableReason = "no Moonshine in this test.";
            return parts;
        };
        platform.makeReachability = [this] { return reachability; };
        OrluneWorkspaceAdapters adapters(
            [this] {
                OrluneWorkspaceAdapters::OnlineSettings online;
                online.cleanup = cleanup;
                online.transcription = transcription;
                online.images = images;
                return online;
            },
            [this] { return account; },
            [this](std::shared_ptr<SettingsViewModel> settings, bool systemModelAvailable) {
                RewriteModelLifecycle::Environment environment;
                environment.systemModelAvailable = systemModelAvailable;
                environment.inspectCache = [](std::string, std::optional<ModelCacheHealth> known) {
                    return health(known);
                };
                environment.availableBytes = [] { return noFigure(); };
                return std::make_shared<RewriteModelLifecycle>(
                    std::move(settings),
                    [this](const std::string& repoID) {
                        auto preparer = std::make_shared<ScriptedPreparer>(repoID, main);
                        preparers.push_back(preparer);
                        return preparer;
                    },
                    std::move(environment), BackgroundActivity::none(), nullptr, main);
            },
            [](const std::shared_ptr<RewriteModelPreparing>&) {
                return std::make_shared<NullGenerator>();
            },
            [this] {
                ++fallbacks;
                return std::make_shared<UnsupportedSpeechTranscriber>(
                    TranscriptionEngine::fake,
                    "this device can't run on-device speech recognition.");
            },
            std::move(platform));
        return adapters;
    }

    std::shared_ptr<OrluneWorkspace> make(OrluneWorkspaceAdapters a, bool degraded = false) {
        return OrluneWorkspace::make(store, settingsStore, audioStore, degraded, std::move(a));
    }
    std::shared_ptr<OrluneWorkspace> make() { return make(adapters()); }

    // Puts a streaming model's files into the data folder, as a finished download leaves them.
    static void installModel(StreamingSpeechModel model) {
        const std::filesystem::path folder =
            *StreamingSpeechModelFiles::shared().modelDirectory(model);
        for (const std::string& name : requiredFiles(model)) {
            const std::filesystem::path path = folder / name;
            if (name.ends_with(".mlmodelc")) {
                std::filesystem::create_directories(path);
                std::ofstream(path / "weights.bin") << "weights";
            } else {
                std::filesystem::create_directories(path.parent_path());
                std::ofstream(path) << "model";
            }
        }
    }

    // Runs the main executor (and waits for the workers' hops back) until `done`.
    template <class Done>
    void runUntil(Done done) {
        for (int spins = 0; spins < 20000 && !done(); ++spins) {
            if (main.runUntilIdle() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
    }
    template <class T>
    T await(Task<T> task) {
        Handle<T> handle = spawn(main, std::move(task));
        runUntil([&handle] { return handle.done(); });
        return handle.get();
    }

    static Task<ModelCacheHealth> health(std::optional<ModelCacheHealth> known) {
        co_return known.value_or(ModelCacheHealth::absent);
    }
    static Task<std::optional<std::int64_t>> noFigure() { co_return std::nullopt; }
};

} // namespace orlune::workspacetest
