// The whole engine headless, as a program without the desktop runs it: the workspace over
// temporary XDG folders with the SQLite library, the settings file and the audio folder, one
// take spoken into the private PulseAudio's pipe source through the system speech engine, and
// the saved dictation in the history with its automatic title.

#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "OrluneData/Store/BootstrapDictationStore.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "tests/OrluneFeatures/Fakes/PlayedTake.hpp"
#include "tests/OrluneFeatures/Workspace/WorkspaceRig.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Audio/WatchedPulseEngine.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>

namespace orlune::workspacetest {
namespace {

using namespace std::chrono_literals;

using testsupport::WatchedPulseEngine;

Task<ModelCacheHealth> absentCache() {
    co_return ModelCacheHealth::absent;
}

TEST(HeadlessDictationTests, ATakeSpokenIntoThePipeSourceEndsInTheHistoryWithItsTitle) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    testsupport::TempDirectory folder("orlune-headless");
    const ScopedXdgFolders xdg(folder.path());
    const auto speech = server->makeSpeech("The company reported a loss.", 4.0, folder.path());

    ThreadPool workers(2);
    RunLoopExecutor main;
    Executor::setMain(&main);
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> microphoneRuns = started->get_future();

    // What a host builds before the workspace: the library, the settings, the audio folder.
    const PersistenceBootstrap bootstrap = bootstrapDictationStore(false, workers);
    ASSERT_EQ(bootstrap.outcome, PersistenceBootstrap::Outcome::healthy);
    auto settingsStore =
        std::make_shared<JsonFileSettingsStore>(JsonFileSettingsStore::defaultPath());
    settingsStore->setString(std::string("appleSpeechAnalyzer"), PreferenceKeys::speechEngine);
    auto audioStore = std::make_shared<AudioFileStore>();

    auto cleanup = std::make_shared<settingstest::FakeOnlineCleanup>();
    auto transcription = std::make_shared<settingstest::FakeOnlineTranscription>();
    auto images = std::make_shared<settingstest::FakeImages>();
    OrluneWorkspaceAdapters::Platform platform;
    platform.main = &main;
    platform.workers = &workers;
    platform.makeReachability = [] { return std::make_shared<ManualReachability>(); };
    platform.makeAudioEngine = [started] { return std::make_unique<WatchedPulseEngine>(started); };
    OrluneWorkspaceAdapters adapters(
        [&] {
            OrluneWorkspaceAdapters::OnlineSettings online;
            online.cleanup = cleanup;
            online.transcription = transcription;
            online.images = images;
            return online;
        },
        [] { return std::make_shared<accounttest::ScriptedAccountService>(); },
        [&main](std::shared_ptr<SettingsViewModel> settings, bool systemModelAvailable) {
            RewriteModelLifecycle::Environment environment;
            environment.systemModelAvailable = systemModelAvailable;
            environment.inspectCache = [](std::string, std::optional<ModelCacheHealth>) {
                return absentCache();
            };
            return std::make_shared<RewriteModelLifecycle>(
                std::move(settings),
                [&main](const std::string& repoID) {
                    return std::make_shared<ScriptedPreparer>(repoID, main);
                },
                std::move(environment), BackgroundActivity::none(), nullptr, main);
        },
        [](const std::shared_ptr<RewriteModelPreparing>&) {
            return std::make_shared<NullGenerator>();
        },
        [] {
            return std::make_shared<UnsupportedSpeechTranscriber>(
                TranscriptionEngine::fake, "this device can't run on-device speech recognition.");
        },
        std::move(platform));
    adapters.refreshesDeviceState = true;

    const auto workspace = OrluneWorkspace::make(bootstrap.store, settingsStore, audioStore,
                                                 bootstrap.persistenceDegraded(), adapters);
    Handle<void> loading = spawn(main, workspace->load({}));
    main.runUntil([&loading] { return loading.done(); });
    ASSERT_TRUE(workspace->didLoad());
    // The system engine a first launch selects here is prepared in the background; its
    // preparation ends before the take, so that nothing of it is left when the test ends.
    const auto prepared = std::chrono::steady_clock::now() + 30s;
    main.runUntil([&] {
        return workspace->settings().selectedEngineAvailability().isReady() ||
               std::chrono::steady_clock::now() > prepared;
    });
    EXPECT_TRUE(workspace->settings().selectedEngineAvailability().isReady());

    const std::shared_ptr<DictationSession> session = workspace->makeSession();
    Handle<Dictation> take =
        testsupport::playTake(main, session, microphoneRuns, server->fifo(), speech);
    Dictation saved;
    ASSERT_NO_THROW(saved = take.get());
    ASSERT_EQ(session->state().phase, RecordingPhase::done());
    EXPECT_EQ(saved.engine, TranscriptionEngine::appleSpeechAnalyzer);
    ASSERT_TRUE(saved.audio);
    EXPECT_TRUE(workspace->audioURL(saved.audio));

    // What the application does after a save: the steps after the save, then the history.
    // Awaited to its end: a finalizing left suspended when the test returns keeps the
    // workspace alive past it.
    Handle<void> finalized = spawn(main, workspace->finalizeDictationNow(saved));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    main.runUntil([&] { return finalized.done() || std::chrono::steady_clock::now() > deadline; });
    ASSERT_TRUE(finalized.done());
    ASSERT_EQ(workspace->dictations().size(), 1U);
    const Dictation& listed = workspace->dictations().front();
    EXPECT_EQ(listed.id, saved.id);
    ASSERT_TRUE(listed.title);
    EXPECT_FALSE(listed.title->empty());
    std::cout << "text: " << listed.text() << "\ntitle: " << *listed.title << "\n";
    const std::string heard = text::lowercased(listed.text());
    EXPECT_NE(heard.find("company"), std::string::npos) << listed.text();

    Handle<void> measured = spawn(main, workspace->refreshSavedAudioState());
    main.runUntil([&measured] { return measured.done(); });
    EXPECT_TRUE(workspace->savedAudioState().hasAudio);

    workspace->speechProvisioner()->runner()->cancel();
    Executor::setMain(nullptr);
}

} // namespace
} // namespace orlune::workspacetest
