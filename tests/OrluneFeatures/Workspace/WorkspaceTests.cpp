// The composition root over temporary XDG folders: what a launch writes and builds, the store
// fallback, the one start-up run, the library loads, the engine of a take and the steps after
// a save.

#include "Core/Async/Handle.hpp"
#include "OrluneData/Store/BootstrapDictationStore.hpp"
#include "OrluneFeatures/Import/AudioFileImporter.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "tests/OrluneFeatures/Fakes/HeldDictationStore.hpp"
#include "tests/OrluneFeatures/Workspace/WorkspaceRig.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace orlune::workspacetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

Dictation dictationWithText(std::string text) {
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = Date::now();
    d.rawText = std::move(text);
    d.localeIdentifier = "en-US";
    return d;
}

Task<void> saveDictation(std::shared_ptr<DictationStore> store, Dictation d) {
    co_await store->saveDictation(std::move(d));
}

Task<void> nothing() {
    co_return;
}

Task<bool> answer(bool value, int* calls) {
    ++*calls;
    co_return value;
}

// A first launch stores the best engine that can serve here now: a streaming model only where
// its runtime is there (this system has none, however much memory it has) and its model is
// installed, since a download needs the user's consent. The settings then show that engine and
// imports use it.
TEST(WorkspaceTests, AFirstLaunchStoresThePreferredEngineAndALaterLaunchKeepsTheStoredOne) {
    using M = StreamingSpeechModel;
    struct Case {
        std::uint64_t memory;
        bool streamingRuntime;
        std::vector<M> installed;
        const char* written;
        TranscriptionEngine imports;
    };
    const TranscriptionEngine system = TranscriptionEngine::appleSpeechAnalyzer;
    for (const Case& c : {
             Case{16 * kGiB, true, {M::nemotron}, "nemotron", TranscriptionEngine::nemotron},
             Case{6 * kGiB,
                  true,
                  {M::nemotron, M::parakeet},
                  "parakeet",
                  TranscriptionEngine::parakeet},
             Case{3 * kGiB, true, {M::nemotron, M::parakeet}, "appleSpeechAnalyzer", system},
             Case{16 * kGiB, false, {M::nemotron, M::parakeet}, "appleSpeechAnalyzer", system},
             // A fresh install with the runtime and the memory, nothing downloaded.
             Case{16 * kGiB, true, {}, "appleSpeechAnalyzer", system},
             Case{16 * kGiB, true, {M::parakeet}, "parakeet", TranscriptionEngine::parakeet},
         }) {
        WorkspaceRig rig;
        rig.memory = c.memory;
        if (c.streamingRuntime) {
            rig.streamingKit = std::make_shared<RunningStreamingKit>();
        }
        for (const M model : c.installed) {
            WorkspaceRig::installModel(model);
        }
        const auto first = rig.make();
        EXPECT_EQ(rig.settingsStore->string(PreferenceKeys::speechEngine), c.written);
        EXPECT_EQ(rawValue(first->settings().speechEngine()), c.written);
        EXPECT_EQ(first->settings().makeAudioTranscriber()->engine(), c.imports) << c.written;

        rig.settingsStore->setString(std::string("moonshine"), PreferenceKeys::speechEngine);
        rig.memory = 16 * kGiB;
        const auto second = rig.make();
        EXPECT_EQ(rig.settingsStore->string(PreferenceKeys::speechEngine), "moonshine");
        EXPECT_EQ(second->settings().speechEngine(), SpeechEngineKind::moonshine);
    }
}

// The fresh install of a machine with the speech runtime and memory enough for Nemotron, whose
// model is not downloaded: the settings name the system engine that serves live takes, imports
// and re-transcription, not a model that cannot serve until the user downloads it.
TEST(WorkspaceTests, AFreshInstallWithTheRuntimeAndNoModelShowsTheSystemEngine) {
    WorkspaceRig rig;
    rig.streamingKit = std::make_shared<RunningStreamingKit>();
    const auto workspace = rig.make();
    SettingsViewModel& settings = workspace->settings();
    const std::string system(displayName(SpeechEngineKind::appleSpeechAnalyzer));
    EXPECT_EQ(settings.speechEngine(), SpeechEngineKind::appleSpeechAnalyzer);
    EXPECT_EQ(settings.speechEngineName(), system);
    EXPECT_EQ(settings.engine(), TranscriptionEngine::appleSpeechAnalyzer);
    EXPECT_EQ(settings.selectedEngineAvailability().engine, SpeechEngineKind::appleSpeechAnalyzer);
    EXPECT_EQ(workspace->makeTranscriber()->engine(), TranscriptionEngine::appleSpeechAnalyzer);
    EXPECT_EQ(workspace->makeAudioFileImporter().transcriber->engine(),
              TranscriptionEngine::appleSpeechAnalyzer);
    // Nemotron stays one choice away, with its download offered.
    settings.setSpeechEngine(SpeechEngineKind::nemotron);
    EXPECT_EQ(settings.speechEngine(), SpeechEngineKind::nemotron);
}

// An engine stored by an earlier launch (or build) that cannot run here (no streaming runtime,
// no Moonshine library and no speech runtime to stand in for it): the settings show the engine
// that runs instead and say so, the launch says so once in the log, and a live take, an import
// and a re-transcription all use it; the stored choice stays until the user picks one. Picking
// the engine that cannot run shows the one that serves it. The engines list leaves out what
// cannot run and says why.
TEST(WorkspaceTests, AStoredEngineThatCannotRunFallsBackAlikeEverywhereAndTheSettingsShowIt) {
    const std::string system(displayName(SpeechEngineKind::appleSpeechAnalyzer));
    for (const char* stored : {"nemotron", "parakeet", "moonshine"}) {
        WorkspaceRig rig;
        rig.moonshineLibrary = nullptr;
        rig.settingsStore->setString(std::string(stored), PreferenceKeys::speechEngine);
        const auto workspace = rig.make();
        SettingsViewModel& settings = workspace->settings();
        EXPECT_EQ(settings.speechEngine(), SpeechEngineKind::appleSpeechAnalyzer) << stored;
        EXPECT_EQ(settings.speechEngineName(), system);
        EXPECT_EQ(settings.engine(), TranscriptionEngine::appleSpeechAnalyzer);
        EXPECT_EQ(workspace->makeTranscriber()->engine(), TranscriptionEngine::appleSpeechAnalyzer);
        EXPECT_EQ(settings.makeAudioTranscriber()->engine(),
                  TranscriptionEngine::appleSpeechAnalyzer);
        EXPECT_EQ(workspace->makeAudioFileImporter().transcriber->engine(),
                  TranscriptionEngine::appleSpeechAnalyzer);
        std::vector<std::string> offered;
        for (const ReTranscribeEngineOption& option : workspace->makeReTranscribeEngines()) {
            offered.push_back(option.label);
        }
        EXPECT_EQ(offered, (std::vector<std::string>{"Saved transcript", system}));
        EXPECT_EQ(rig.settingsStore->string(PreferenceKeys::speechEngine), stored);

        // Said once: in the settings while the choice stands, in the log of the launch.
        const std::string notice = std::string(displayName(*fromRaw<SpeechEngineKind>(stored))) +
                                   " can't run on this computer; " + system + " is used instead.";
        EXPECT_EQ(settings.engineFallbackNotice(), notice) << stored;
        const auto records = rig.log.records("speech");
        EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                [&](const LogCapture::Record& r) { return r.message == notice; }),
                  1)
            << stored;
        EXPECT_EQ(settings.supportedEngines(),
                  (std::vector<SpeechEngineKind>{SpeechEngineKind::appleSpeechAnalyzer,
                                                 SpeechEngineKind::online}));
        EXPECT_EQ(settings.unofferedEngines(),
                  (std::vector<std::string>{
                      "Nemotron Streaming (NVIDIA): No runtime for the streaming speech models "
                      "is installed on this system.",
                      "Parakeet Unified (NVIDIA): No runtime for the streaming speech models is "
                      "installed on this system.",
                      "Moonshine v2 Medium: no Moonshine in this test."}));

        settings.setSpeechEngine(*fromRaw<SpeechEngineKind>(stored));
        EXPECT_EQ(settings.speechEngine(), SpeechEngineKind::appleSpeechAnalyzer);
        EXPECT_EQ(rig.settingsStore->string(PreferenceKeys::speechEngine), "appleSpeechAnalyzer");
        EXPECT_EQ(settings.engineFallbackNotice(), std::nullopt);
    }

    // Where the runtime is there but memory allows only Parakeet, a Nemotron choice shows and
    // runs Parakeet; a locale Parakeet cannot take keeps the system engine.
    WorkspaceRig rig;
    rig.streamingKit = std::make_shared<RunningStreamingKit>();
    rig.memory = 6 * kGiB;
    rig.settingsStore->setString(std::string("nemotron"), PreferenceKeys::speechEngine);
    const auto workspace = rig.make();
    EXPECT_EQ(workspace->settings().speechEngine(), SpeechEngineKind::parakeet);
    // Parakeet's file transcriber, which hands files to the system engine until it is loaded.
    EXPECT_EQ(workspace->settings().makeAudioTranscriber()->engine(),
              TranscriptionEngine::parakeet);
    workspace->settings().setTranscriptionLocale("de-DE");
    EXPECT_EQ(workspace->settings().speechEngine(), SpeechEngineKind::appleSpeechAnalyzer);
}

// A streaming engine the user chose whose model is not loaded (here: not downloaded yet): an
// import goes to the system engine, as a live take does, and the dictation records the engine
// that made it. Only where no system engine can serve does it fail with the model's reason.
TEST(WorkspaceTests, AnImportThroughAStreamingModelThatIsNotLoadedFallsBackAsALiveTakeDoes) {
    struct Case {
        bool systemSpeech;
        std::string failure;
    };
    for (const Case& c :
         {Case{true, ""}, Case{false, "Speech recognition is unavailable: Nemotron Streaming "
                                      "(NVIDIA) is not ready yet."}}) {
        WorkspaceRig rig;
        rig.streamingKit = std::make_shared<RunningStreamingKit>();
        if (c.systemSpeech) {
            rig.systemRuntime = std::make_shared<PocketSphinxRuntime>();
        } else {
            rig.systemSpeech = false;
        }
        rig.settingsStore->setString(std::string("nemotron"), PreferenceKeys::speechEngine);
        const std::filesystem::path wav = rig.folder.path() / "go forward.wav";
        ASSERT_EQ(testsupport::SpeechFixtures::run(
                      {"sox", "-t", "raw", "-r", "16000", "-e", "signed", "-b", "16", "-c", "1",
                       testsupport::SpeechFixtures::kGoForward.string(), wav.string()}),
                  0);
        const auto workspace = rig.make();
        EXPECT_EQ(workspace->settings().speechEngine(), SpeechEngineKind::nemotron);

        const AudioFileImporter importer = workspace->makeAudioFileImporter();
        Handle<std::vector<AudioFileImportOutcome>> imported =
            spawn(rig.main, importer.importFiles({wav}, "en-US", {}, StylePreset::standard()));
        // PocketSphinx decodes on its own thread; a loaded sanitizer build may take a while.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!imported.done() && std::chrono::steady_clock::now() < until) {
            if (rig.main.runUntilIdle() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_TRUE(imported.done());
        const std::vector<AudioFileImportOutcome> outcomes = imported.get();
        ASSERT_EQ(outcomes.size(), 1u);
        if (c.failure.empty()) {
            ASSERT_TRUE(outcomes[0].succeeded()) << outcomes[0].failureText();
            EXPECT_EQ(outcomes[0].dictation()->engine, TranscriptionEngine::appleSpeechAnalyzer);
            EXPECT_NE(outcomes[0].dictation()->rawText.find("forward"), std::string::npos)
                << outcomes[0].dictation()->rawText;
            EXPECT_TRUE(rig.log.contains("speech", "nemotron not loaded; using fallback"));
        } else {
            EXPECT_EQ(outcomes[0].failureText(), c.failure);
        }
    }
}

// The settings show the system engine for a locale Moonshine does not speak, and the take uses
// that engine too, not the English-only one still stored.
TEST(WorkspaceTests, ATakeUsesTheEngineTheSettingsShowForTheLocale) {
    struct Case {
        std::optional<std::string> stored;
        std::string locale;
        SpeechEngineKind shown;
        TranscriptionEngine used;
    };
    for (const Case& c : {
             Case{"moonshine", "de-DE", SpeechEngineKind::appleSpeechAnalyzer,
                  TranscriptionEngine::appleSpeechAnalyzer},
             Case{"not-an-engine", "fr-FR", SpeechEngineKind::appleSpeechAnalyzer,
                  TranscriptionEngine::appleSpeechAnalyzer},
             Case{"moonshine", "en-US", SpeechEngineKind::moonshine,
                  TranscriptionEngine::moonshine},
         }) {
        WorkspaceRig rig;
        rig.settingsStore->setString(c.stored, PreferenceKeys::speechEngine);
        rig.settingsStore->setString(c.locale, PreferenceKeys::locale);
        const auto workspace = rig.make();
        EXPECT_EQ(workspace->settings().speechEngine(), c.shown) << c.locale;
        EXPECT_EQ(workspace->makeTranscriber()->engine(), c.used) << c.locale;
        EXPECT_EQ(workspace->settings().engine(), c.used) << c.locale;
    }
}

Task<void> saveNote(std::shared_ptr<DictationStore> store, Note note) {
    co_await store->upsertNote(std::move(note));
}

// A note with a recording file of its own in the audio folder.
Note noteWithRecording(WorkspaceRig& rig, std::string body) {
    Note note;
    note.id = Uuid::random();
    note.body = std::move(body);
    note.createdAt = Date::now();
    note.updatedAt = note.createdAt;
    note.audio = RecordedAudio::fromSeconds(rig.audioStore->makeFilename(Uuid::random()), 2);
    EXPECT_TRUE(rig.audioStore->ensureDirectory());
    std::ofstream(rig.audioStore->url(note.audio->filename)) << "audio";
    rig.await(saveNote(rig.store, note));
    return note;
}

// The application quits while a note's deletion can still be undone: its recording stays on disk
// for that undo, and the next start removes it, since no record refers to it any more. A
// recording whose note was brought back stays, and so does a file no deletion kept (that one is
// another start-up step's business).
TEST(WorkspaceTests, TheNextStartSweepsTheRecordingsOfDeletedNotesNoRecordRefersTo) {
    WorkspaceRig rig;
    const Note undone = noteWithRecording(rig, "brought back");
    const Note gone = noteWithRecording(rig, "deleted for good");
    ASSERT_TRUE(rig.audioStore->ensureDirectory());
    const std::filesystem::path stray =
        rig.audioStore->url(rig.audioStore->makeFilename(Uuid::random()));
    std::ofstream(stray) << "audio of a take whose save failed";
    {
        const auto first = rig.make();
        rig.await(first->load({}));
        rig.await(first->notes()->delete_(undone));
        rig.await(first->notes()->undoDelete());
        rig.await(first->notes()->delete_(gone));
        EXPECT_TRUE(std::filesystem::exists(rig.audioStore->url(gone.audio->filename)))
            << "kept for the undo while the application runs";
    }
    rig.main.runUntilIdle();
    const auto second = rig.make();
    EXPECT_TRUE(std::filesystem::exists(rig.audioStore->url(gone.audio->filename)));
    rig.await(second->load({}));
    EXPECT_FALSE(std::filesystem::exists(rig.audioStore->url(gone.audio->filename)));
    EXPECT_TRUE(std::filesystem::exists(rig.audioStore->url(undone.audio->filename)));
    EXPECT_TRUE(std::filesystem::exists(stray));
    EXPECT_TRUE(HeldNoteRecordings(HeldNoteRecordings::fileBeside(rig.audioStore->directory()))
                    .held()
                    .empty());
}

// Without the library there is no telling what a record refers to: nothing is removed, and the
// next start tries again.
TEST(WorkspaceTests, AnUnreadableLibraryLeavesTheRecordingsOfDeletedNotesForTheNextStart) {
    WorkspaceRig rig;
    auto held = std::make_shared<librarytest::HeldDictationStore>();
    rig.store = held;
    const Note gone = noteWithRecording(rig, "deleted for good");
    {
        const auto first = rig.make();
        rig.await(first->load({}));
        rig.await(first->notes()->delete_(gone));
    }
    rig.main.runUntilIdle();
    held->fail("allNotes");
    rig.await(rig.make()->load({}));
    EXPECT_TRUE(std::filesystem::exists(rig.audioStore->url(gone.audio->filename)));
    held->heal();
    rig.await(rig.make()->load({}));
    EXPECT_FALSE(std::filesystem::exists(rig.audioStore->url(gone.audio->filename)));
}

TEST(WorkspaceTests, WithoutAudioRecordingThereIsNoTapAndNoRecorderForAnySession) {
    WorkspaceRig rig;
    OrluneWorkspaceAdapters adapters = rig.adapters();
    adapters.recordsAudio = false;
    const auto workspace = rig.make(std::move(adapters));
    EXPECT_EQ(workspace->liveAudioTap(), nullptr);
    EXPECT_EQ(workspace->sessionAudioRecorder(), nullptr);
    EXPECT_NE(workspace->makeSession(), nullptr);
}

TEST(WorkspaceTests, DefaultAdaptersRecordConfigurePreheatAndDoNotRefreshDevices) {
    WorkspaceRig rig;
    const OrluneWorkspaceAdapters adapters = rig.adapters();
    EXPECT_TRUE(adapters.recordsAudio);
    EXPECT_TRUE(adapters.configuresModelLifecycle);
    EXPECT_TRUE(adapters.preheatsModels);
    EXPECT_FALSE(adapters.refreshesDeviceState);
    EXPECT_FALSE(adapters.initialEngine);
}

TEST(WorkspaceTests, AppleIntelligenceFollowsTheSystemModelUnlessGiven) {
    for (const auto& [system, given, shown] :
         {std::tuple{true, std::optional<bool>(), true},
          std::tuple{false, std::optional<bool>(), false},
          std::tuple{true, std::optional<bool>(false), false},
          std::tuple{false, std::optional<bool>(true), true}}) {
        WorkspaceRig rig;
        OrluneWorkspaceAdapters adapters = rig.adapters();
        adapters.systemModelAvailable = system;
        adapters.appleIntelligenceAvailable = given;
        EXPECT_EQ(rig.make(std::move(adapters))->settings().appleIntelligenceAvailable(), shown);
    }
}

TEST(WorkspaceTests, ASessionKeepsAudioOnlyWhileTheSettingsSaySo) {
    WorkspaceRig rig;
    const auto workspace = rig.make();
    ASSERT_NE(workspace->sessionAudioRecorder(), nullptr);
    workspace->settings().setSaveAudioRecordings(false);
    const auto session = workspace->makeSession();
    EXPECT_EQ(session->state().phase, RecordingPhase::idle());
    EXPECT_NE(session->transcriber(), workspace->makeSession()->transcriber());
}

// A data folder the database cannot be written in (here a file stands where the folder should
// be, which stops root too): the launch runs on the in-memory store, says so in the flag and in
// the log, and still starts.
TEST(WorkspaceTests, AnUnwritableDatabaseGivesTheInMemoryStoreTheFlagAndTheLogLines) {
    WorkspaceRig rig;
    const std::filesystem::path blocked = rig.folder.path() / "blocked";
    std::ofstream(blocked) << "not a folder";
    const std::filesystem::path support = blocked / "dev.eriverizav.ori";
    const PersistenceBootstrap bootstrap = bootstrapDictationStore(false, rig.workers, support);
    EXPECT_EQ(bootstrap.outcome, PersistenceBootstrap::Outcome::notPersisting);
    EXPECT_NE(std::dynamic_pointer_cast<InMemoryDictationStore>(bootstrap.store), nullptr);

    rig.store = bootstrap.store;
    const auto workspace = rig.make(rig.adapters(), bootstrap.persistenceDegraded());
    EXPECT_TRUE(workspace->persistenceDegraded());
    const auto lines = rig.log.records("persistence");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_TRUE(lines[0].message.starts_with("Persistent store init failed, using in-memory: "))
        << lines[0].message;
    EXPECT_EQ(lines[1].message, OrluneWorkspace::kDegradedLogMessage);
    EXPECT_EQ(lines[1].level, LogLevel::error);

    // The library still works for this session.
    rig.await(saveDictation(workspace->store(), dictationWithText("kept for now")));
    rig.await(workspace->reloadHistory());
    EXPECT_EQ(workspace->dictations().size(), 1U);
}

TEST(WorkspaceTests, AHealthyStoreIsNotReportedDegraded) {
    WorkspaceRig rig;
    const auto workspace = rig.make();
    EXPECT_FALSE(workspace->persistenceDegraded());
    EXPECT_THAT(rig.log.records("persistence"), IsEmpty());
}

TEST(WorkspaceTests, ThreeLoadCallersRunTheStartUpOnceAndALaterCallReturnsAtOnce) {
    WorkspaceRig rig;
    auto held = std::make_shared<librarytest::HeldDictationStore>();
    held->hold("allDictations");
    rig.store = held;
    const auto workspace = rig.make();
    int checks = 0;
    OrluneWorkspace::LoadHooks hooks;
    hooks.isStillNeeded = [&checks] { return answer(true, &checks); };
    Handle<void> launch = spawn(rig.main, workspace->load(hooks));
    Handle<void> window = spawn(rig.main, workspace->load(hooks));
    Handle<void> panel = spawn(rig.main, workspace->load(hooks));
    rig.runUntil([&held] { return held->waiting() > 0; });
    EXPECT_FALSE(launch.done() || window.done() || panel.done());
    EXPECT_FALSE(workspace->didLoad());

    held->releaseAll();
    held->stopHolding();
    rig.runUntil([&] { return launch.done() && window.done() && panel.done(); });
    EXPECT_TRUE(workspace->didLoad());
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(held->count("allDictations"), 1U);

    Handle<void> later = spawn(rig.main, workspace->load(hooks));
    rig.main.runUntilIdle();
    EXPECT_TRUE(later.done());
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(held->count("allDictations"), 1U);
}

TEST(WorkspaceTests, WhenTheStartUpIsNoLongerNeededNothingLoadsYetTheWorkspaceCountsAsLoaded) {
    WorkspaceRig rig;
    auto held = std::make_shared<librarytest::HeldDictationStore>();
    rig.store = held;
    const auto workspace = rig.make();
    int checks = 0;
    OrluneWorkspace::LoadHooks hooks;
    hooks.isStillNeeded = [&checks] { return answer(false, &checks); };
    rig.await(workspace->load(hooks));
    EXPECT_TRUE(workspace->didLoad());
    EXPECT_THAT(held->calls(), IsEmpty());
    EXPECT_FALSE(workspace->speechProvisioner()->started());
}

// The five lists are asked for at once; the hook after the library load runs only once every
// one of them (and the saved-audio summary) is in, whatever order the store answers in.
TEST(WorkspaceTests, TheLibraryLoadsStartTogetherAndAreAllInBeforeTheAfterHook) {
    WorkspaceRig rig;
    auto held = std::make_shared<librarytest::HeldDictationStore>();
    rig.store = held;
    Dictation d = dictationWithText("in the history");
    rig.await(saveDictation(held, d));
    held->forgetCalls();
    held->hold("*");
    OrluneWorkspaceAdapters adapters = rig.adapters();
    adapters.refreshesDeviceState = true;
    adapters.preheatsModels = false;
    const auto workspace = rig.make(std::move(adapters));
    std::filesystem::create_directories(rig.audioStore->directory());
    std::ofstream(rig.audioStore->url(Uuid::random().uuidString() + ".m4a")) << "0123456789";

    std::vector<std::string> order;
    OrluneWorkspace::LoadHooks hooks;
    hooks.beforeLibraryLoad = [&order]() -> Task<void> {
        order.push_back("before");
        return nothing();
    };
    hooks.afterLibraryLoad = [&order, &workspace]() -> Task<void> {
        order.push_back("after:" + std::to_string(workspace->dictations().size()) + ":" +
                        workspace->savedAudioState().sizeText);
        return nothing();
    };
    Handle<void> load = spawn(rig.main, workspace->load(hooks));
    rig.runUntil([&held] { return held->waiting() == 5; });
    EXPECT_THAT(held->calls(),
                ::testing::UnorderedElementsAre("allDictations", "allWords", "allSnippets",
                                                "allNotes", "allFolders"));
    EXPECT_THAT(order, ElementsAre("before"));
    // Answered last to first.
    while (held->waiting() > 0) {
        std::size_t last = held->waiting();
        held->releaseNext();
        rig.main.runUntilIdle();
        EXPECT_EQ(held->waiting(), last - 1);
        if (held->waiting() > 0) {
            EXPECT_EQ(order.size(), 1U);
        }
    }
    rig.runUntil([&load] { return load.done(); });
    EXPECT_THAT(order, ElementsAre("before", "after:1:10 bytes"));
    EXPECT_TRUE(workspace->savedAudioState().hasAudio);
    EXPECT_FALSE(workspace->speechProvisioner()->started());
}

TEST(WorkspaceTests, WithoutDeviceRefreshTheSavedAudioSummaryStaysNone) {
    WorkspaceRig rig;
    OrluneWorkspaceAdapters adapters = rig.adapters();
    adapters.preheatsModels = false;
    const auto workspace = rig.make(std::move(adapters));
    rig.await(workspace->load({}));
    EXPECT_EQ(workspace->savedAudioState(), SavedAudioSummary{});
    rig.await(workspace->refreshSavedAudioState());
    EXPECT_EQ(workspace->savedAudioState().sizeText, "Zero KB");
    EXPECT_FALSE(workspace->savedAudioState().hasAudio);
}

TEST(WorkspaceTests, LoadPreheatsTheSelectedEngineAndTheRewriteModelWhenAsked) {
    WorkspaceRig rig;
    const auto workspace = rig.make();
    rig.await(workspace->load({}));
    EXPECT_TRUE(workspace->speechProvisioner()->started());
    EXPECT_EQ(workspace->speechProvisioner(), workspace->speechProvisioner());
    // A first launch here selects the system engine, whose recogniser is installed: preheated,
    // it is ready.
    EXPECT_EQ(workspace->settings().speechEngine(), SpeechEngineKind::appleSpeechAnalyzer);
    rig.runUntil([&] { return workspace->settings().selectedEngineAvailability().isReady(); });
    EXPECT_TRUE(workspace->settings().selectedEngineAvailability().isReady());
}

TEST(WorkspaceTests, DefaultFolderClosuresAnswerTheSettingsFolder) {
    WorkspaceRig rig;
    const auto workspace = rig.make();
    const Uuid folder = Uuid::random();
    workspace->settings().setDefaultFolderID(folder);
    EXPECT_EQ(workspace->history()->defaultFolderID()(), folder);
    EXPECT_EQ(workspace->notes()->defaultFolderID()(), folder);
}

TEST(WorkspaceTests, ChoosingAStyleInTheSettingsMirrorsTheStyleModel) {
    WorkspaceRig rig;
    const auto workspace = rig.make();
    EXPECT_FALSE(workspace->hasPersonalization());
    const StylePreset formal = StylePreset::builtIns()[3];
    workspace->settings().selectStyle(formal);
    EXPECT_EQ(workspace->style()->active().id(), formal.id());
    EXPECT_EQ(workspace->settings().activeStyleName(), formal.name());
    EXPECT_TRUE(workspace->hasPersonalization());
    const auto added = workspace->addCustomStyle("Pirate", std::string("Talk like a pirate."));
    ASSERT_TRUE(added);
    EXPECT_EQ(workspace->settings().activeStyle().id(), added->id());
    EXPECT_EQ(workspace->settings().styleOptions().size(), StylePreset::builtIns().size() + 1);
}

TEST(WorkspaceTests, AFinalizedDictationIsFiledAndTitledAndAnUntitledImportGetsItsTitle) {
    WorkspaceRig rig;
    const auto workspace = rig.make();
    const Uuid folder = Uuid::random();
    workspace->settings().setDefaultFolderID(folder);
    // Saved elsewhere (an import): the history has not read it yet.
    Dictation imported = dictationWithText("quarterly budget review with the design team");
    rig.await(saveDictation(workspace->store(), imported));
    ASSERT_THAT(workspace->dictations(), IsEmpty());
    workspace->finalizeDictation(imported);
    rig.runUntil(
        [&] { return !workspace->dictations().empty() && workspace->dictations().front().title; });
    ASSERT_EQ(workspace->dictations().size(), 1U);
    EXPECT_EQ(workspace->dictations().front().folderID, folder);
    ASSERT_TRUE(workspace->dictations().front().title);
    EXPECT_FALSE(workspace->dictations().front().title->empty());
}

TEST(WorkspaceTests, ImportedDictationsAreReadIntoTheHistoryOnceAndAllGetTitles) {
    WorkspaceRig rig;
    const auto workspace = rig.make();
    std::vector<Dictation> imported{dictationWithText("first imported memo about lunch"),
                                    dictationWithText("second imported memo about travel")};
    for (const Dictation& d : imported) {
        rig.await(saveDictation(workspace->store(), d));
    }
    rig.await(workspace->finalizeImported(imported));
    ASSERT_EQ(workspace->dictations().size(), 2U);
    for (const Dictation& d : workspace->dictations()) {
        ASSERT_TRUE(d.title) << d.rawText;
        EXPECT_FALSE(d.title->empty());
    }
}

TEST(WorkspaceTests, WithAutomaticTitlesOffADictationIsFiledButNotTitled) {
    WorkspaceRig rig;
    const auto workspace = rig.make();
    workspace->settings().setAutoTitle(false);
    const Uuid folder = Uuid::random();
    workspace->settings().setDefaultFolderID(folder);
    Dictation d = dictationWithText("notes from the standup meeting");
    rig.await(saveDictation(workspace->store(), d));
    rig.await(workspace->finalizeDictationNow(d));
    ASSERT_EQ(workspace->dictations().size(), 1U);
    EXPECT_EQ(workspace->dictations().front().folderID, folder);
    EXPECT_FALSE(workspace->dictations().front().title);
}

} // namespace
} // namespace orlune::workspacetest

namespace orlune::workspacetest {
namespace {

TEST(WorkspaceTests, AGivenInitialEngineSparesTheEngineProbe) {
    for (const bool given : {false, true}) {
        WorkspaceRig rig;
        rig.systemSpeech = false;
        rig.memory = 3 * kGiB;
        OrluneWorkspaceAdapters adapters = rig.adapters();
        if (given) {
            adapters.initialEngine = TranscriptionEngine::moonshine;
        }
        const auto workspace = rig.make(std::move(adapters));
        EXPECT_EQ(rig.fallbacks, given ? 0 : 1);
        EXPECT_EQ(workspace->settings().engine(),
                  given ? TranscriptionEngine::moonshine : TranscriptionEngine::fake);
    }
}

} // namespace
} // namespace orlune::workspacetest
