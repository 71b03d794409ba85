#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneData/Store/InMemoryDictationStore.hpp"
#include "OrluneSpeech/Audio/AacFileWriter.hpp"
#include "Orlune_Vesk/App/RecordingRecovery.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orlune {
namespace {

namespace fs = std::filesystem;

// A playable take of `seconds` of a quiet tone, as the recorder writes it.
void writeTake(const fs::path& file, double seconds) {
    AacFileWriter writer(file);
    const auto frames = static_cast<std::uint32_t>(seconds * 16000);
    auto buffer = PCMBuffer::make(AacFileWriter::processingFormat(), frames);
    buffer->setFrameLength(frames);
    std::fill_n(buffer->floatChannel(0).begin(), frames, 0.01F);
    writer.write(*buffer);
    writer.close();
}

// Whether a line of the persistence log names `part`.
bool logged(const LogCapture& capture, const std::string& part) {
    for (const LogCapture::Record& record : capture.records("persistence")) {
        if (record.message.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void writeBytes(const fs::path& file, std::size_t count) {
    std::ofstream(file, std::ios::binary) << std::string(count, 'x');
}

class RecordingRecoveryTest : public testing::Test {
protected:
    RecordingRecovery::Outcome recover() {
        return runBlocking(RecordingRecovery::run(store_, audio_, workers_, startedAt_));
    }

    testsupport::TempDirectory folder_{"orlune-recovery"};
    std::shared_ptr<InMemoryDictationStore> store_ = std::make_shared<InMemoryDictationStore>();
    std::shared_ptr<AudioFileStore> audio_ = std::make_shared<AudioFileStore>(folder_.path());
    ThreadPool workers_{1};
    // Files written by the test count as an earlier run's, unless a test says otherwise.
    Date startedAt_ = Date::fromSecondsSince1970(4e9);
};

// A take whose file was written but whose row was not (a failed save, a kill in between) is
// offered back once, with its audio and an empty text; what the library refers to is left alone.
TEST_F(RecordingRecoveryTest, ATakeWithoutItsRowComesBackOnceAsARecoveredRecording) {
    const Uuid lost = Uuid::random();
    const Uuid saved = Uuid::random();
    const Uuid noted = Uuid::random();
    writeTake(folder_.path() / audio_->makeFilename(lost), 1.0);
    writeTake(folder_.path() / audio_->makeFilename(saved), 1.0);
    writeTake(folder_.path() / audio_->makeFilename(noted), 1.0);
    Dictation existing;
    existing.id = saved;
    existing.rawText = "kept";
    existing.audio = RecordedAudio::fromSeconds(audio_->makeFilename(saved), 1.0);
    runBlocking(store_->saveDictation(existing));
    Note note;
    note.id = Uuid::random();
    note.audio = RecordedAudio::fromSeconds(audio_->makeFilename(noted), 1.0);
    runBlocking(store_->upsertNote(note));

    LogCapture capture;
    const RecordingRecovery::Outcome outcome = recover();
    ASSERT_EQ(outcome.recovered.size(), 1u);
    const Dictation& back = outcome.recovered.front();
    EXPECT_EQ(back.id, lost);
    EXPECT_EQ(back.title, std::string(RecordingRecovery::kTitle));
    EXPECT_EQ(back.text(), "");
    ASSERT_TRUE(back.audio);
    EXPECT_EQ(back.audio->filename, audio_->makeFilename(lost));
    EXPECT_NEAR(back.audio->durationSeconds(), 1.0, 0.1);
    const std::vector<Dictation> library = runBlocking(store_->allDictations());
    EXPECT_EQ(library.size(), 2u);
    // Listed once, with its path.
    EXPECT_TRUE(logged(capture, (folder_.path() / audio_->makeFilename(lost)).string()));
    EXPECT_TRUE(recover().recovered.empty());
    EXPECT_EQ(runBlocking(store_->allDictations()).size(), 2u);
}

// A take of this run may have its file and not yet its row: only an earlier run's files count.
TEST_F(RecordingRecoveryTest, ATakeOfThisRunIsNotRecovered) {
    startedAt_ = Date::fromSecondsSince1970(1e9);
    writeTake(folder_.path() / audio_->makeFilename(Uuid::random()), 0.5);
    EXPECT_TRUE(recover().recovered.empty());
    EXPECT_TRUE(runBlocking(store_->allDictations()).empty());
}

// A take killed while recording leaves a hidden partial file with no index: removed when it
// holds nothing, left (and named in the log) when it holds audio that cannot be played.
TEST_F(RecordingRecoveryTest, PartialFilesAreRemovedWhenEmptyAndNamedOtherwise) {
    const fs::path empty =
        folder_.path() / ("." + audio_->makeFilename(Uuid::random()) + ".tmp-0123456789abcdef");
    const fs::path heard =
        folder_.path() / ("." + audio_->makeFilename(Uuid::random()) + ".tmp-fedcba9876543210");
    writeBytes(empty, 48);
    writeBytes(heard, 64 * 1024);
    LogCapture capture;
    const RecordingRecovery::Outcome outcome = recover();
    EXPECT_EQ(outcome.partialsRemoved, std::vector<fs::path>{empty});
    EXPECT_EQ(outcome.partialsKept, std::vector<fs::path>{heard});
    EXPECT_FALSE(fs::exists(empty));
    EXPECT_TRUE(fs::exists(heard));
    EXPECT_TRUE(logged(capture, heard.string()));
    EXPECT_TRUE(outcome.recovered.empty());
}

// The sweep runs while the first take of this run may already be recording into its partial
// file: it is neither removed (the take would lose its audio at the end) nor named.
TEST_F(RecordingRecoveryTest, ThePartialFileOfATakeOfThisRunIsLeftAlone) {
    startedAt_ = Date::fromSecondsSince1970(1e9);
    const fs::path recording =
        folder_.path() / ("." + audio_->makeFilename(Uuid::random()) + ".tmp-0123456789abcdef");
    writeBytes(recording, 48);
    const RecordingRecovery::Outcome outcome = recover();
    EXPECT_TRUE(outcome.partialsRemoved.empty());
    EXPECT_TRUE(outcome.partialsKept.empty());
    EXPECT_TRUE(fs::exists(recording));
}

} // namespace
} // namespace orlune
