#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Audio/TakeTranscripts.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneData/Store/InMemoryDictationStore.hpp"
#include "OrluneSpeech/Audio/AacFileWriter.hpp"
#include "Orlune_Vesk/App/RecordingRecovery.hpp"
#include "tests/Support/Audio/AudioFileProbe.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/PipedChild.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <set>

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
        return runBlocking(RecordingRecovery::run({
            .store = store_,
            .audio = audio_,
            .transcripts = transcripts_,
            .deleted = deleted_,
            .workers = &workers_,
            .startedAt = startedAt_,
        }));
    }

    fs::path unfinishedName(const Uuid& take) const {
        return folder_.path() / ("." + audio_->makeFilename(take) + ".tmp-0123456789abcdef");
    }

    testsupport::TempDirectory folder_{"orlune-recovery"};
    std::shared_ptr<InMemoryDictationStore> store_ = std::make_shared<InMemoryDictationStore>();
    std::shared_ptr<AudioFileStore> audio_ = std::make_shared<AudioFileStore>(folder_.path());
    std::shared_ptr<TakeTranscripts> transcripts_ =
        std::make_shared<TakeTranscripts>(folder_.path());
    std::set<std::string> deleted_;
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

// An unfinished file that plays nothing: removed when it holds no more than the container's
// first boxes, left (and named in the log) when it holds more, which may be a damaged take.
TEST_F(RecordingRecoveryTest, UnfinishedFilesThatPlayNothingAreRemovedWhenEmptyAndNamedOtherwise) {
    const fs::path empty = unfinishedName(Uuid::random());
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
    const fs::path recording = unfinishedName(Uuid::random());
    writeBytes(recording, 48);
    const RecordingRecovery::Outcome outcome = recover();
    EXPECT_TRUE(outcome.partialsRemoved.empty());
    EXPECT_TRUE(outcome.partialsKept.empty());
    EXPECT_TRUE(fs::exists(recording));
}

// A deleted dictation's recording, held for its undo when the process ended, never comes back,
// nor do its words or its unfinished file.
TEST_F(RecordingRecoveryTest, TheRecordingOfADeletedDictationNeverComesBack) {
    const Uuid take = Uuid::random();
    writeTake(folder_.path() / audio_->makeFilename(take), 1.0);
    transcripts_->keep(take, "deleted words");
    const Uuid unfinished = Uuid::random();
    writeBytes(unfinishedName(unfinished), 48);
    deleted_ = {audio_->makeFilename(take), audio_->makeFilename(unfinished)};
    EXPECT_TRUE(recover().recovered.empty());
    EXPECT_TRUE(runBlocking(store_->allDictations()).empty());
    EXPECT_FALSE(fs::exists(unfinishedName(unfinished)));
    EXPECT_FALSE(transcripts_->read(take));
}

// Words kept for a take whose dictation is in the library are spent and go; words of a take
// that kept no recording at all come back as a dictation of their own.
TEST_F(RecordingRecoveryTest, WordsComeBackWithoutARecordingAndSpentWordsGo) {
    const Uuid saved = Uuid::random();
    Dictation existing;
    existing.id = saved;
    existing.rawText = "saved words";
    runBlocking(store_->saveDictation(existing));
    transcripts_->keep(saved, "saved words");
    const Uuid alone = Uuid::random();
    transcripts_->keep(alone, "  heard before the first second  ");

    const RecordingRecovery::Outcome outcome = recover();
    ASSERT_EQ(outcome.recovered.size(), 1u);
    EXPECT_EQ(outcome.recovered.front().id, alone);
    EXPECT_EQ(outcome.recovered.front().text(), "heard before the first second");
    EXPECT_FALSE(outcome.recovered.front().audio);
    EXPECT_FALSE(transcripts_->read(saved));
    EXPECT_FALSE(transcripts_->read(alone));
    EXPECT_EQ(runBlocking(store_->allDictations()).size(), 2u);
}

// A real writer is killed with SIGKILL at each stage of a take; the next start's recovery
// brings back whatever it had: the audio up to its last whole fragment, playable, and the
// words kept beside it.
TEST_F(RecordingRecoveryTest, ATakeKilledAtAnyStageComesBackWithItsAudioAndWords) {
    struct Case {
        const char* name;
        const char* stage;
        double seconds;
        const char* words;
        // What comes back: the seconds of audio at least (0: none), and its words.
        double atLeastSeconds;
        std::optional<std::string> recoveredWords;
    };
    const Case cases[] = {
        {"mid-take", "recording", 3.5, "the words so far", 2.5, "the words so far"},
        {"mid-take without words yet", "recording", 2.2, nullptr, 1.5, ""},
        {"in the first second", "recording", 0.5, "hello", 0, "hello"},
        {"just after finishing", "finished", 2.0, "all of it", 1.9, "all of it"},
        {"an empty take", "recording", 0, nullptr, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDirectory folder("orlune-take-crash");
        audio_ = std::make_shared<AudioFileStore>(folder.path());
        transcripts_ = std::make_shared<TakeTranscripts>(folder.path());
        store_ = std::make_shared<InMemoryDictationStore>();
        const Uuid take = Uuid::random();
        std::vector<std::string> arguments{folder.path().string(), take.uuidString(), c.stage,
                                           std::to_string(c.seconds)};
        if (c.words != nullptr) {
            arguments.emplace_back(c.words);
        }
        testsupport::PipedChild writer(ORLUNE_TAKE_CRASH_WRITER, arguments);
        bool ready = false;
        writer.readLines(
            std::chrono::steady_clock::now() + std::chrono::seconds(30),
            [&ready](const std::string& line) { ready = ready || line == "ready"; }, 1);
        ASSERT_TRUE(ready);
        const int status = writer.killAndWait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        const RecordingRecovery::Outcome outcome = recover();
        if (!c.recoveredWords) {
            EXPECT_TRUE(outcome.recovered.empty());
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 0)
                << "what an empty take left is removed";
            continue;
        }
        ASSERT_EQ(outcome.recovered.size(), 1u);
        const Dictation& back = outcome.recovered.front();
        EXPECT_EQ(back.id, take);
        EXPECT_EQ(back.text(), *c.recoveredWords);
        EXPECT_EQ(runBlocking(store_->allDictations()).size(), 1u);
        if (c.atLeastSeconds == 0) {
            EXPECT_FALSE(back.audio);
            continue;
        }
        ASSERT_TRUE(back.audio);
        EXPECT_EQ(back.audio->filename, audio_->makeFilename(take));
        EXPECT_GE(back.audio->durationSeconds(), c.atLeastSeconds);
        EXPECT_LE(back.audio->durationSeconds(), c.seconds + 0.1);
        const auto probe = testsupport::AudioFileProbe::read(folder.path() / back.audio->filename);
        ASSERT_TRUE(probe) << "the recovered recording plays";
        EXPECT_EQ(probe->codec, "aac");
        EXPECT_GE(probe->decodedSeconds, c.atLeastSeconds);
        EXPECT_GT(probe->rms, 0.1);
        // Nothing unfinished and no words are left beside it.
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            EXPECT_EQ(entry.path().filename(), back.audio->filename);
        }
    }
}

} // namespace
} // namespace orlune
