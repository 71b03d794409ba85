// The root model: the workspace it builds (with the in-memory fallback when the library cannot
// open), the import's status and refusals, and takes refused while an import runs. The rules run
// in virtual time; one import runs for real, with the system speech engine.

#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/PreferredAudioInput.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneSpeech/Engines/UnsupportedSpeechTranscriber.hpp"
#include "OrluneUI/Async/QtMainExecutor.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/App/ShellAudioImport.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <cstdlib>
#include <fstream>

namespace orlune {
namespace {

using namespace desktoptest;
using namespace std::chrono_literals;

WorkspaceFactory::Options optionsIn(const std::filesystem::path& folder, Executor& main,
                                    Executor& workers,
                                    std::shared_ptr<SettingsStore> settings = nullptr) {
    WorkspaceFactory::Options options;
    options.main = &main;
    options.workers = &workers;
    options.settingsStore = settings ? settings : std::make_shared<InMemorySettingsStore>();
    options.applicationSupport = folder / "support";
    options.audioStore = std::make_shared<AudioFileStore>(folder / "audio");
    return options;
}

// Virtual time: nothing here waits for a real component.
class AppModelRules : public ::testing::Test {
protected:
    void SetUp() override {
        Executor::setMain(&main_);
        model_ = std::make_shared<DesktopAppModel>(optionsIn(folder_.path(), main_, workers_));
    }
    void TearDown() override {
        model_.reset();
        main_.runUntilIdle();
        Executor::setMain(nullptr);
    }

    AudioFileImportSummary import(std::vector<std::filesystem::path> urls) {
        Handle<AudioFileImportSummary> run = spawn(main_, model_->importAudioFiles(urls));
        main_.runUntilIdle();
        EXPECT_TRUE(run.done());
        return run.get();
    }

    ThreadPool workers_{2};
    ManualExecutor main_;
    testsupport::TempDirectory folder_{"orlune-app-model"};
    std::shared_ptr<DesktopAppModel> model_;
};

TEST_F(AppModelRules, TheWorkspacePersistsWhenTheLibraryOpens) {
    EXPECT_FALSE(model_->workspace()->persistenceDegraded());
    EXPECT_EQ(model_->audioImportStatus(), AudioImportStatus{});
    EXPECT_FALSE(model_->isBusy());
}

TEST_F(AppModelRules, ATakeDuringAnImportIsRefusedWithItsReason) {
    model_->setAudioImportStatus(AudioImportStatus::importing(1));
    const auto refused = std::dynamic_pointer_cast<UnsupportedSpeechTranscriber>(
        model_->makeSession()->transcriber());
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->engine(), TranscriptionEngine::fake);
    EXPECT_EQ(refused->reason(), "An audio import is running. Finish it before recording.");
    EXPECT_FALSE(model_->canImportAudio());

    model_->setAudioImportStatus(AudioImportStatus::finished({1, 0}));
    const auto allowed = model_->makeSession()->transcriber();
    EXPECT_EQ(std::dynamic_pointer_cast<UnsupportedSpeechTranscriber>(allowed), nullptr);
}

TEST_F(AppModelRules, ABusyModelRefusesAnImportAndKeepsItsStatus) {
    const std::vector<std::filesystem::path> files{folder_.path() / "a.wav",
                                                   folder_.path() / "b.wav"};
    // An import already running.
    model_->setAudioImportStatus(AudioImportStatus::importing(3));
    EXPECT_EQ(import(files), (AudioFileImportSummary{0, 2}));
    EXPECT_EQ(model_->audioImportStatus(), AudioImportStatus::importing(3));

    // A take holding its session.
    model_->setAudioImportStatus(AudioImportStatus{});
    std::shared_ptr<DictationSession> take = model_->recording()->lease();
    EXPECT_TRUE(model_->isBusy());
    EXPECT_FALSE(model_->canImportAudio());
    EXPECT_EQ(import(files), (AudioFileImportSummary{0, 2}));
    EXPECT_EQ(model_->audioImportStatus(), AudioImportStatus{});

    // Once the take lets go, the command is offered again.
    model_->recording()->release(take);
    take.reset();
    EXPECT_FALSE(model_->isBusy());
}

TEST_F(AppModelRules, AnEmptyChoiceImportsNothingAndLeavesTheStatus) {
    EXPECT_EQ(import({}), (AudioFileImportSummary{0, 0}));
    EXPECT_EQ(model_->audioImportStatus(), AudioImportStatus{});
    model_->setAudioImportStatus(AudioImportStatus::finished({2, 1}));
    EXPECT_EQ(import({}), (AudioFileImportSummary{0, 0}));
    EXPECT_EQ(model_->audioImportStatus(), AudioImportStatus::finished({2, 1}));
}

TEST_F(AppModelRules, OnlyAChangedStatusIsAnnounced) {
    int told = 0;
    const Subscription watch =
        model_->observe(DesktopAppModel::Property::audioImportStatus, [&] { ++told; });
    model_->setAudioImportStatus(AudioImportStatus::finished({2, 1}));
    model_->setAudioImportStatus(AudioImportStatus::finished({2, 1}));
    EXPECT_EQ(told, 1);
    model_->setAudioImportStatus(AudioImportStatus::finished({2, 0}));
    EXPECT_EQ(told, 2);
}

TEST(AppModelBootstrap, AnUnopenableLibraryRunsInMemoryAndSaysSo) {
    ThreadPool workers{2};
    ManualExecutor main;
    Executor::setMain(&main);
    const testsupport::TempDirectory folder{"orlune-app-degraded"};
    // A file where the library's folder should be.
    std::ofstream(folder.path() / "support") << "not a folder";
    {
        const auto model =
            std::make_shared<DesktopAppModel>(optionsIn(folder.path(), main, workers));
        EXPECT_TRUE(model->workspace()->persistenceDegraded());
        EXPECT_NE(model->store(), nullptr);
    }
    main.runUntilIdle();
    Executor::setMain(nullptr);
}

TEST(AppModelBootstrap, TheStoredMicrophoneBecomesThePreferredInput) {
    ThreadPool workers{2};
    ManualExecutor main;
    Executor::setMain(&main);
    const testsupport::TempDirectory folder{"orlune-app-microphone"};
    const auto settings = std::make_shared<InMemorySettingsStore>();
    for (const std::optional<std::string>& stored :
         {std::optional<std::string>("no-such-source"), std::optional<std::string>()}) {
        PreferredAudioInput::shared().setDeviceUID("left-over");
        settings->setString(stored, PreferenceKeys::audioInputDeviceID);
        {
            const auto model = std::make_shared<DesktopAppModel>(
                optionsIn(folder.path() / (stored ? "a" : "b"), main, workers, settings));
            // Copied as stored, connected or not; absent clears it.
            EXPECT_EQ(PreferredAudioInput::shared().deviceUID(), stored);
        }
        main.runUntilIdle();
    }
    PreferredAudioInput::shared().setDeviceUID(std::nullopt);
    Executor::setMain(nullptr);
}

TEST_F(AppModelRules, OnlyTheOnlineEngineNamesAProviderInThePanel) {
    model_->settings().setSpeechEngine(SpeechEngineKind::appleSpeechAnalyzer);
    EXPECT_EQ(ShellAudioImport::providerName(model_->settings()), std::nullopt);
    model_->settings().setSpeechEngine(SpeechEngineKind::online);
    const std::optional<std::string> provider = ShellAudioImport::providerName(model_->settings());
    ASSERT_TRUE(provider.has_value());
    EXPECT_FALSE(provider->empty());
    EXPECT_EQ(*provider, model_->settings().speechEngineName());
}

// The real thing: a spoken file and a broken one through the system speech engine.
class AppModelImport : public ::testing::Test {
protected:
    void SetUp() override {
        main_ = std::make_unique<QtMainExecutor>();
        Executor::setMain(main_.get());
        model_ = std::make_shared<DesktopAppModel>(optionsIn(folder_.path(), *main_, workers_));
    }
    void TearDown() override {
        model_.reset();
        Executor::setMain(nullptr);
    }

    ThreadPool workers_{2};
    testsupport::TempDirectory folder_{"orlune-import"};
    std::unique_ptr<QtMainExecutor> main_;
    std::shared_ptr<DesktopAppModel> model_;
};

TEST_F(AppModelImport, FilesBecomeTitledDictationsAndFailuresAreCounted) {
    const auto speech = folder_.path() / "speech.wav";
    const std::string command =
        "espeak-ng -w '" + speech.string() + "' 'go forward ten meters' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto junk = folder_.path() / "junk.wav";
    std::ofstream(junk) << "not audio";
    model_->settings().setSpeechEngine(SpeechEngineKind::appleSpeechAnalyzer);
    ASSERT_TRUE(model_->canImportAudio());

    std::vector<AudioImportStatus> seen;
    const Subscription watch = model_->observe(DesktopAppModel::Property::audioImportStatus, [&] {
        seen.push_back(model_->audioImportStatus());
    });
    const AudioFileImportSummary summary =
        finish(spawn(*main_, model_->importAudioFiles({speech, junk})), std::chrono::seconds(120));
    EXPECT_EQ(summary, (AudioFileImportSummary{1, 1}));
    EXPECT_EQ(seen, (std::vector<AudioImportStatus>{
                        AudioImportStatus::importing(2),
                        AudioImportStatus::finished(AudioFileImportSummary{1, 1})}));
    // Listed in the history, and titled once the title step has run.
    const std::vector<Dictation>& listed = model_->workspace()->dictations();
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto& now = model_->workspace()->dictations();
            return !now.empty() && now.front().title.has_value();
        },
        30s));
}

TEST_F(AppModelImport, ACancelledImportStopsBeforeItsNextFileAndSaysSo) {
    const auto speech = folder_.path() / "speech.wav";
    const std::string command =
        "espeak-ng -w '" + speech.string() + "' 'go forward ten meters' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    model_->settings().setSpeechEngine(SpeechEngineKind::appleSpeechAnalyzer);
    EXPECT_FALSE(model_->canCancelImport());
    model_->cancelImport(); // nothing runs: nothing happens
    EXPECT_EQ(model_->audioImportStatus(), AudioImportStatus{});

    Handle<AudioFileImportSummary> run =
        spawn(*main_, model_->importAudioFiles({speech, speech, speech, speech}));
    ASSERT_TRUE(spinUntil([&] { return model_->canCancelImport(); }, 30s));
    EXPECT_TRUE(model_->isBusy()) << "a take is refused only while the import runs";
    model_->cancelImport();
    const AudioFileImportSummary summary = finish(std::move(run), std::chrono::seconds(120));
    EXPECT_EQ(summary.imported + summary.failed, 4);
    EXPECT_LT(summary.imported, 4) << "the files after the cancel were never started";
    const AudioImportStatus status = model_->audioImportStatus();
    EXPECT_EQ(status.kind, AudioImportStatus::Kind::finished);
    EXPECT_TRUE(status.cancelled);
    EXPECT_EQ(status.imported, summary.imported);
    // Dictation is open again.
    EXPECT_FALSE(model_->isBusy());
    EXPECT_EQ(std::dynamic_pointer_cast<UnsupportedSpeechTranscriber>(
                  model_->makeSession()->transcriber()),
              nullptr);
}

// The notice that audio leaves the machine used to be only the panel's title, which many
// window managers cut short or do not show: it is also a line inside the panel, under the
// files.
TEST(ShellAudioImport, TheProvidersNoticeIsShownInsideThePanel) {
    for (const std::optional<std::string>& provider :
         {std::optional<std::string>("Azure MAI"), std::optional<std::string>()}) {
        SCOPED_TRACE(provider.value_or("on device"));
        const std::unique_ptr<QFileDialog> panel = ShellAudioImport::makeAudioImportPanel(provider);
        if (provider) {
            EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
        }
        auto* line = panel->findChild<QLabel*>(QStringLiteral("audioImport.message"));
        const QString text = QString::fromStdString(ShellAudioImport::message(provider));
        if (line == nullptr && !provider) {
            // The desktop's own panel stands in: the on-device message is its title.
            EXPECT_EQ(panel->windowTitle(), text);
            continue;
        }
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), text);
        EXPECT_EQ(line->accessibleName(), text);
        EXPECT_EQ(panel->windowTitle(), text) << "and still its title";
        panel->resize(640, 480);
        panel->show();
        QApplication::processEvents();
        EXPECT_TRUE(line->isVisible());
        EXPECT_TRUE(panel->rect().contains(line->geometry())) << "cut off by the panel's edge";
        EXPECT_GT(line->height(), 0);
        panel->hide();
    }
}

TEST(ShellAudioImport, ThePanelsMessageNamesAnOnlineProvider) {
    EXPECT_EQ(ShellAudioImport::message(std::nullopt),
              "Choose audio recordings to transcribe and clean up.");
    EXPECT_EQ(ShellAudioImport::message("Azure MAI"),
              "Selected audio is sent directly to Azure MAI for transcription, then polished. "
              "Original files stay unchanged.");
}

} // namespace
} // namespace orlune
