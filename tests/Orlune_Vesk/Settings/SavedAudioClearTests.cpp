// Clearing the saved audio from the privacy page, over a real audio folder and the real
// recorder of the dictation session: the file of a take being recorded stays.

#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Base/Uuid.hpp"
#include "OrluneSpeech/Online/KeptUploadRecordings.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "OrluneSpeech/Recording/MicAudioRecorder.hpp"
#include "Orlune_Vesk/Settings/SettingsPaneAppInputs.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orlune {
namespace {

void writeFile(const std::filesystem::path& path) {
    std::ofstream(path) << "audio";
}

TEST(ClearSavedAudio, TheTakeBeingRecordedKeepsItsFileAndEverythingElseGoes) {
    testsupport::TempDirectory folder("orlune-clear-audio");
    auto store = std::make_shared<AudioFileStore>(folder.path() / "OrluneAudio");
    ASSERT_TRUE(store->ensureDirectory());
    std::vector<std::filesystem::path> saved;
    for (int i = 0; i < 3; ++i) {
        saved.push_back(store->url(store->makeFilename(Uuid::random())));
        writeFile(saved.back());
    }
    const KeptUploadRecordings kept(folder.path() / "Kept");
    ManualExecutor executor;
    auto recorder = std::make_shared<MicAudioRecorder>(store, std::make_shared<LiveAudioTap>());
    const Uuid take = Uuid::random();
    spawn(executor, recorder->start(take));
    executor.runUntilIdle();
    const std::optional<std::string> recording = recorder->recordingFilename();
    ASSERT_EQ(recording, store->makeFilename(take));
    // The file the writer is growing.
    writeFile(store->url(*recording));

    EXPECT_EQ(SettingsPaneAppInputs::clearSavedAudio(*store, &kept, recording), 3);
    EXPECT_TRUE(std::filesystem::exists(store->url(*recording)));
    for (const auto& path : saved) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }

    // Between takes, the clear takes everything.
    spawn(executor, recorder->stop());
    executor.runUntilIdle();
    ASSERT_EQ(recorder->recordingFilename(), std::nullopt);
    writeFile(saved.front());
    SettingsPaneAppInputs::clearSavedAudio(*store, &kept, recorder->recordingFilename());
    EXPECT_TRUE(std::filesystem::is_empty(store->directory()));
}

} // namespace
} // namespace orlune
