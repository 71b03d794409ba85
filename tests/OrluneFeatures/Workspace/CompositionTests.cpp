// The composition defaults as a host gets them: through the workspace itself and through a
// host that provides one (the desktop's root model has this shape).

#include "Core/Credentials/InMemorySecureCredentialStore.hpp"
#include "Models/Runtime/UnavailableLocalLanguageModelRuntime.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneFeatures/Workspace/LocalRewriteModelAdapters.hpp"
#include "OrluneFeatures/Workspace/OnlineSettingsAdapters.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspaceProviding.hpp"
#include "tests/OrluneFeatures/Workspace/WorkspaceRig.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace orlune::workspacetest {
namespace {

std::vector<std::string> labels(const std::vector<ReTranscribeEngineOption>& options) {
    std::vector<std::string> out;
    for (const ReTranscribeEngineOption& option : options) {
        out.push_back(option.label);
    }
    return out;
}

// A host that owns a workspace and decides three things itself.
class Host final : public OrluneWorkspaceProviding {
public:
    explicit Host(std::shared_ptr<OrluneWorkspace> owned)
        : workspace_(std::move(owned)) {}
    OrluneWorkspace& workspace() const override { return *workspace_; }
    bool isBusy() const override { return importing; }
    std::shared_ptr<SpeechTranscribing> makeTranscriber() override {
        return workspace_->makeTranscriber();
    }
    void willFinalizeCapture() override { ++finalizing; }

    bool importing = false;
    int finalizing = 0;

private:
    std::shared_ptr<OrluneWorkspace> workspace_;
};

TEST(CompositionTests, TheReTranscriptionEnginesFollowTheSelectionAndTheModelState) {
    struct Case {
        SpeechEngineKind selected;
        bool ready;
        bool systemSpeech;
        std::vector<std::string> expected;
    };
    const std::string system(displayName(SpeechEngineKind::appleSpeechAnalyzer));
    for (const Case& c : {
             Case{SpeechEngineKind::moonshine,
                  true,
                  false,
                  {"Saved transcript", "Moonshine v2 Medium"}},
             Case{SpeechEngineKind::moonshine, false, false, {"Saved transcript"}},
             Case{SpeechEngineKind::nemotron, false, true, {"Saved transcript", system}},
             Case{SpeechEngineKind::online,
                  false,
                  true,
                  {"Saved transcript", "MAI Transcribe 2 (Azure preview) \u00B7 sends audio",
                   system}},
             Case{SpeechEngineKind::appleSpeechAnalyzer, true, true, {"Saved transcript", system}},
         }) {
        WorkspaceRig rig;
        rig.systemSpeech = c.systemSpeech;
        rig.settingsStore->setString(std::string(rawValue(c.selected)),
                                     PreferenceKeys::speechEngine);
        const auto workspace = rig.make();
        workspace->settings().setLocalEngineAvailability(
            EngineAvailability(c.selected,
                               c.ready ? ModelAvailability::Status::ready()
                                       : ModelAvailability::Status::downloading(0.3),
                               std::nullopt));
        EXPECT_EQ(labels(workspace->makeReTranscribeEngines()), c.expected) << rawValue(c.selected);
    }
}

TEST(CompositionTests, ImportNeedsTheSystemEngineForLocalSpeechAndNothingBusy) {
    struct Case {
        SpeechEngineKind selected;
        bool systemSpeech;
        bool busy;
        bool allowed;
    };
    for (const Case& c : {Case{SpeechEngineKind::moonshine, false, false, false},
                          Case{SpeechEngineKind::moonshine, true, false, true},
                          Case{SpeechEngineKind::online, false, false, true},
                          Case{SpeechEngineKind::online, false, true, false}}) {
        WorkspaceRig rig;
        rig.systemSpeech = c.systemSpeech;
        rig.settingsStore->setString(std::string(rawValue(c.selected)),
                                     PreferenceKeys::speechEngine);
        Host host(rig.make());
        host.importing = c.busy;
        EXPECT_EQ(host.canImportAudio(), c.allowed);
        const AudioFileImporter importer = host.makeAudioFileImporter();
        EXPECT_EQ(importer.store, host.workspace().store());
        EXPECT_NE(importer.transcriber, nullptr);
        EXPECT_TRUE(importer.makeRefiner);
    }
}

TEST(CompositionTests, AHostFinalizesThroughItsOwnHookAndMakesSessionsFromTheWorkspace) {
    WorkspaceRig rig;
    Host host(rig.make());
    Dictation d;
    d.id = Uuid::random();
    d.rawText = "a note for the host";
    d.localeIdentifier = "en-US";
    rig.await(host.store()->saveDictation(d));
    rig.await(host.finalizeDictationNow(d));
    EXPECT_EQ(host.finalizing, 1);
    ASSERT_EQ(host.workspace().dictations().size(), 1U);
    EXPECT_TRUE(host.workspace().dictations().front().title);
    EXPECT_NE(host.makeSession(), nullptr);
    EXPECT_TRUE(host.hasSupportedEngine());
}

TEST(CompositionTests, ACardOfADeletedRecordingHasNoFileButKeepsItsLength) {
    WorkspaceRig rig;
    const auto workspace = rig.make();
    Dictation d;
    d.id = Uuid::random();
    d.rawText = "said";
    d.cleanedText = "said";
    d.audio = RecordedAudio{Uuid::random().uuidString() + ".m4a", Duration::seconds(7)};
    const LibraryCardData gone = workspace->cardData(d);
    EXPECT_FALSE(gone.audioURL);
    EXPECT_DOUBLE_EQ(gone.audioDuration, 7.0);
    EXPECT_FALSE(gone.rewriteChanged);

    std::filesystem::create_directories(rig.audioStore->directory());
    std::ofstream(rig.audioStore->url(d.audio->filename)) << "aac";
    EXPECT_EQ(workspace->cardData(d).audioURL, rig.audioStore->url(d.audio->filename));
}

TEST(CompositionTests, ThePolishingModeReachesTheRewriteLifecycleOnlyWhenConfigured) {
    for (const bool configures : {true, false}) {
        WorkspaceRig rig;
        auto cleanup = std::make_shared<NotifyingCleanup>();
        OrluneWorkspaceAdapters adapters = rig.adapters();
        adapters.configuresModelLifecycle = configures;
        adapters.preheatsModels = false;
        OrluneWorkspaceAdapters withCleanup(
            [&rig, cleanup] {
                OrluneWorkspaceAdapters::OnlineSettings online;
                online.cleanup = cleanup;
                online.transcription = rig.transcription;
                online.images = rig.images;
                return online;
            },
            adapters.makeAccountService(), adapters.makeRewrite(), adapters.rewriteGenerator(),
            adapters.fakeFallback(), adapters.platform);
        withCleanup.configuresModelLifecycle = configures;
        const auto workspace = rig.make(std::move(withCleanup));
        const std::size_t before = rig.preparers.size();
        cleanup->setMode(PolishingMode::online);
        rig.main.runUntilIdle();
        // A new preparer means the lifecycle heard of the change.
        EXPECT_EQ(rig.preparers.size() > before, configures);
        cleanup->setMode(PolishingMode::online); // no change, nothing new
        const std::size_t after = rig.preparers.size();
        rig.main.runUntilIdle();
        EXPECT_EQ(rig.preparers.size(), after);
        EXPECT_EQ(static_cast<bool>(workspace->settings().makeAudioTranscriber()), true);
    }
}

} // namespace
} // namespace orlune::workspacetest

namespace orlune::workspacetest {
namespace {

// The build's folder holds the bundled llama.cpp runtime, which the wiring takes by default.
TEST(CompositionTests, TheLocalRewriteModelWiringRunsOnTheBundledRuntime) {
    WorkspaceRig rig;
    const auto runtime = LocalRewriteModelAdapters::defaultRuntime(rig.workers);
    EXPECT_EQ(runtime->availability(), LocalLanguageModelRuntime::Availability::ready());
}

// A machine without the runtime: the real wiring shows the rewrite model as unavailable and
// never asks to download it.
TEST(CompositionTests, TheLocalRewriteModelWiringShowsTheModelUnavailableWithoutARuntime) {
    WorkspaceRig rig;
    OrluneWorkspaceAdapters adapters = rig.adapters();
    LocalRewriteModelAdapters::Parts parts;
    parts.main = &rig.main;
    parts.workers = &rig.workers;
    parts.runtime = std::make_shared<UnavailableLocalLanguageModelRuntime>();
    parts.makeReachability = [&rig] { return rig.reachability; };
    OrluneWorkspaceAdapters real(adapters.makeOnlineSettings(), adapters.makeAccountService(),
                                 LocalRewriteModelAdapters::makeRewrite(parts),
                                 LocalRewriteModelAdapters::rewriteGenerator(),
                                 adapters.fakeFallback(), adapters.platform);
    real.preheatsModels = true;
    const auto workspace = rig.make(std::move(real));
    rig.await(workspace->load({}));
    rig.runUntil([&] {
        return workspace->settings().rewriteModelStatus().status().kind() ==
               ModelAvailability::Status::Kind::unavailable;
    });
    EXPECT_EQ(
        workspace->settings().rewriteModelStatus().status(),
        ModelAvailability::Status::unavailable(std::string(RewriteModelStatus::unsupportedReason)));
    EXPECT_NE(workspace->rewriteGenerator(), nullptr);
    workspace->settings().downloadRewriteModel();
    rig.main.runUntilIdle();
    EXPECT_FALSE(workspace->settings().rewriteModelLoaded());
}

} // namespace
} // namespace orlune::workspacetest

namespace orlune::workspacetest {
namespace {

TEST(CompositionTests, TheCleanupLabelNamesTheEngineThatPolishesNow) {
    struct Case {
        PolishingMode mode;
        bool systemModel;
        bool aiPolish;
        std::string label;
    };
    for (const Case& c :
         {Case{PolishingMode::onDevice, true, true, "Apple Foundation Models"},
          Case{PolishingMode::onDevice, true, false, "Deterministic (on-device)"},
          Case{PolishingMode::onDevice, false, true, "Deterministic (on-device)"}}) {
        WorkspaceRig rig;
        rig.cleanup->modeValue = c.mode;
        OrluneWorkspaceAdapters adapters = rig.adapters();
        adapters.systemModelAvailable = c.systemModel;
        const auto workspace = rig.make(std::move(adapters));
        workspace->settings().setSystemModelCleanup(c.aiPolish);
        EXPECT_EQ(workspace->cleanupEngineLabel(), c.label);
        EXPECT_EQ(workspace->cleanupPipelineSummary().size(), 11U);
        EXPECT_NE(workspace->cleanupPromptPreview().find("thursday"), std::string::npos);
    }
    WorkspaceRig online;
    online.cleanup->modeValue = PolishingMode::online;
    const auto workspace = online.make();
    EXPECT_EQ(workspace->cleanupEngineLabel(), workspace->settings().polishingEngineName());
    EXPECT_EQ(workspace->polishingStatus(), workspace->settings().polishingStatus());
}

} // namespace
} // namespace orlune::workspacetest

namespace orlune::workspacetest {
namespace {

// The application's own online settings objects: switching polishing online reaches the
// rewrite lifecycle through their change announcements, and load refreshes their keys.
TEST(CompositionTests, TheStoredOnlineSettingsDriveTheLifecycleAndAreRefreshedAtStart) {
    WorkspaceRig rig;
    OrluneWorkspaceAdapters base = rig.adapters();
    auto credentials = std::make_shared<InMemorySecureCredentialStore>();
    OrluneWorkspaceAdapters adapters(
        [&rig, credentials] {
            return OnlineSettingsAdapters::make(rig.settingsStore, credentials, rig.workers);
        },
        base.makeAccountService(), base.makeRewrite(), base.rewriteGenerator(), base.fakeFallback(),
        base.platform);
    adapters.preheatsModels = false;
    const auto workspace = rig.make(std::move(adapters));
    rig.await(workspace->load({}));
    auto cleanup =
        std::dynamic_pointer_cast<OnlineCleanupSettings>(workspace->settings().onlineCleanup());
    ASSERT_NE(cleanup, nullptr);
    const std::size_t before = rig.preparers.size();
    cleanup->setMode(PolishingMode::online);
    rig.main.runUntilIdle();
    EXPECT_GT(rig.preparers.size(), before);
    EXPECT_EQ(workspace->cleanupEngineLabel(), workspace->settings().polishingEngineName());
    EXPECT_NE(workspace->makeRefiner(), nullptr);
}

} // namespace
} // namespace orlune::workspacetest
