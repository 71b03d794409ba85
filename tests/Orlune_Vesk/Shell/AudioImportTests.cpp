// "Import Audio File…" without its panel: the chosen files go into the library, the status
// follows, and a take started meanwhile is refused with the import's reason.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneUI/Async/QtMainExecutor.hpp"
#include "Orlune_Vesk/App/ShellAudioImport.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace orlune {
namespace {

using namespace desktoptest;

class AudioImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        main_ = std::make_unique<QtMainExecutor>();
        Executor::setMain(main_.get());
        store_ = SqliteDictationStore::makeInMemory(workers_);
        sessions_ = std::make_unique<SystemSessionFactory>(SystemSessionFactory::Parts{
            .settings = std::make_shared<InMemorySettingsStore>(),
            .store = store_,
            .audioStore = std::make_shared<AudioFileStore>(folder_.path() / "audio"),
            .workers = &workers_,
            .main = main_.get(),
            .isImportRunning = [this] { return import_->isImporting(); },
        });
        import_ = std::make_shared<ShellAudioImport>(*main_, store_, sessions_.get());
    }
    void TearDown() override { Executor::setMain(nullptr); }

    ThreadPool workers_{2};
    testsupport::TempDirectory folder_{"orlune-import"};
    std::unique_ptr<QtMainExecutor> main_;
    std::shared_ptr<DictationStore> store_;
    std::unique_ptr<SystemSessionFactory> sessions_;
    std::shared_ptr<ShellAudioImport> import_;
};

TEST_F(AudioImportTest, FilesBecomeDictationsAndFailuresAreCounted) {
    const auto speech = folder_.path() / "speech.wav";
    const std::string command =
        "espeak-ng -w '" + speech.string() + "' 'go forward ten meters' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto junk = folder_.path() / "junk.wav";
    std::ofstream(junk) << "not audio";

    std::vector<AudioImportStatus> seen;
    const Subscription watch = import_->observe(ShellAudioImport::Property::status,
                                                [&] { seen.push_back(import_->status()); });
    const AudioFileImportSummary summary =
        finish(spawn(*main_, import_->importAudioFiles({speech, junk})), std::chrono::seconds(120));
    EXPECT_EQ(summary, (AudioFileImportSummary{1, 1}));
    EXPECT_EQ(seen, (std::vector<AudioImportStatus>{
                        AudioImportStatus::importing(2),
                        AudioImportStatus::finished(AudioFileImportSummary{1, 1})}));
    EXPECT_EQ(finish(spawn(*main_, store_->allDictations())).size(), 1u);
}

TEST_F(AudioImportTest, AnEmptyChoiceImportsNothing) {
    const AudioFileImportSummary summary = finish(spawn(*main_, import_->importAudioFiles({})));
    EXPECT_EQ(summary, (AudioFileImportSummary{0, 0}));
    EXPECT_EQ(import_->status(), AudioImportStatus{});
}

TEST_F(AudioImportTest, ATakeDuringAnImportIsRefusedWithItsReason) {
    import_->setStatus(AudioImportStatus::importing(1));
    const auto refused = sessions_->makeSession();
    EXPECT_EQ(refused->transcriber()->engine(), TranscriptionEngine::fake);
    import_->setStatus(AudioImportStatus::finished({}));
    const auto allowed = sessions_->makeSession();
    EXPECT_NE(allowed->transcriber()->engine(), TranscriptionEngine::fake);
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
