/*
 * Checks that a recorder copies a finished keyboard take into the audio store under the current
 * recording's identity. start() sets the identity, retainTake() copies the take's file under that
 * name, and stop() gives back what was kept; a problem while copying shows up in failureMessage()
 * instead of being thrown. The tests also plant links and unreadable sources to see that an
 * earlier copy survives and nothing is written through a link.
 */
#include "Core/Async/RunBlocking.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneSpeech/Keyboard/KeyboardTakeAudioRecorder.hpp"
#include "tests/OrluneSpeech/Keyboard/KeyboardFixtures.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace orlune {
namespace {

// A file that cannot be opened gives an empty string, so comparing with real content also shows
// that the file exists.
std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before the
// recorder reads it.
void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

class KeyboardTakeAudioRecorderTests : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(root); }

    // A take file of `bytes` (any content: the recorder copies, it does not decode).
    KeyboardAudioTake take(const std::string& name, const std::string& bytes,
                           double duration = 1.5) {
        std::filesystem::create_directories(root / "takes");
        const auto url = root / "takes" / name;
        writeFile(url, bytes);
        return {url, duration};
    }

    std::filesystem::path root = testsupport::SpeechFixtures::scratchFolder("keyboard-recorder");
    std::shared_ptr<AudioFileStore> store = std::make_shared<AudioFileStore>(root / "audio");
    KeyboardTakeAudioRecorder recorder{store};
    Uuid id = Uuid::random();
    LogCapture logs;
};

TEST_F(KeyboardTakeAudioRecorderTests, KeepsACopyUnderTheRecordingsIdentity) {
    const KeyboardAudioTake kept = take("A.m4a", "first take");
    runBlocking(recorder.start(id));
    recorder.retainTake(kept);
    const std::optional<RecordedAudio> audio = runBlocking(recorder.stop());
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->filename, id.uuidString() + ".m4a");
    EXPECT_EQ(*audio, RecordedAudio::fromSeconds(id.uuidString() + ".m4a", 1.5));
    EXPECT_EQ(contentOf(store->url(audio->filename)), "first take");
    struct stat info {};
    ASSERT_EQ(::stat(store->url(audio->filename).c_str(), &info), 0);
    // The source file has whatever mode the umask left it, and the copy's private mode must not
    // depend on that.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_TRUE(std::filesystem::exists(kept.url)); // the take's own file stays
    EXPECT_FALSE(recorder.failureMessage().has_value());
    // What was kept is still readable after the stop, until the next start.
    EXPECT_EQ(runBlocking(recorder.stop()), audio);
    // A new start drops the earlier result, so a stop without a take in between has nothing to
    // give.
    runBlocking(recorder.start(Uuid::random()));
    EXPECT_FALSE(runBlocking(recorder.stop()).has_value());
}

TEST_F(KeyboardTakeAudioRecorderTests, ATakeBeforeStartIsNotKept) {
    // Without a start there is no name to save under: the take is refused with a message and a log
    // entry, and no file appears in the store.
    recorder.retainTake(take("A.m4a", "early"));
    EXPECT_EQ(recorder.failureMessage(), "Audio saving had not started.");
    EXPECT_FALSE(runBlocking(recorder.stop()).has_value());
    EXPECT_TRUE(logs.contains("audio", "Keyboard audio arrived before its recording ID"));
    EXPECT_TRUE(testsupport::filesIn(root / "audio").empty());
}

// A second take for the same recording replaces the first whole; it must not fail because the
// name is taken, nor write through whatever sits at that name.
TEST_F(KeyboardTakeAudioRecorderTests, RetainingTwiceReplacesTheCopyAtomically) {
    runBlocking(recorder.start(id));
    recorder.retainTake(take("A.m4a", "a much longer first take"));
    // The second content is shorter than the first, so writing it over the old file without
    // truncating would leave a tail of the first take, which the content check below would show.
    recorder.retainTake(take("B.m4a", "second", 0.5));
    EXPECT_FALSE(recorder.failureMessage().has_value());
    const auto audio = runBlocking(recorder.stop());
    ASSERT_TRUE(audio.has_value());
    EXPECT_DOUBLE_EQ(audio->duration.toSeconds(), 0.5);
    EXPECT_EQ(contentOf(store->url(audio->filename)), "second");
    EXPECT_EQ(testsupport::filesIn(root / "audio").size(), 1U); // no temporary file left

    // A link planted at the name is replaced, never written through.
    const auto victim = root / "victim";
    writeFile(victim, "someone else's file");
    const auto path = store->url(id.uuidString() + ".m4a");
    // create_symlink fails if the name exists, so the real copy has to go first. Starting with the
    // same id again aims the next copy at the link.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(victim, path);
    runBlocking(recorder.start(id));
    recorder.retainTake(take("C.m4a", "third"));
    EXPECT_FALSE(recorder.failureMessage().has_value());
    EXPECT_EQ(contentOf(victim), "someone else's file");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(contentOf(path), "third");
}

TEST_F(KeyboardTakeAudioRecorderTests, AFailedCopyKeepsTheEarlierOneWhole) {
    runBlocking(recorder.start(id));
    recorder.retainTake(take("A.m4a", "the good take"));
    const KeyboardAudioTake missing{root / "takes" / "gone.m4a", 2.0};
    const KeyboardAudioTake folder{root / "takes", 2.0}; // unreadable as a file
    // Both sources fail, but differently: the first cannot be found, while a folder can be opened
    // on POSIX systems and fails when it is read. The folder exists because take() made it.
    for (const KeyboardAudioTake& bad : {missing, folder}) {
        SCOPED_TRACE(bad.url.string());
        recorder.retainTake(bad);
        EXPECT_EQ(recorder.failureMessage(),
                  "Couldn't save audio. Your transcript is still available.");
        const auto audio = runBlocking(recorder.stop());
        ASSERT_TRUE(audio.has_value()); // the earlier copy stays the kept one
        EXPECT_DOUBLE_EQ(audio->duration.toSeconds(), 1.5);
        EXPECT_EQ(contentOf(store->url(audio->filename)), "the good take");
        EXPECT_EQ(testsupport::filesIn(root / "audio").size(), 1U);
        // Puts the good copy back under the same id, so that the second round begins from the same
        // state as the first.
        runBlocking(recorder.start(id));
        recorder.retainTake(take("A.m4a", "the good take"));
    }
    EXPECT_TRUE(
        logs.contains("audio", "Could not retain keyboard audio: No such file or directory"));
}

TEST_F(KeyboardTakeAudioRecorderTests, AStoreFolderThatIsNotPrivateIsNeverWritten) {
    const auto elsewhere = root / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // This call throws if the name exists, so it also shows that building the store created no
    // folder. The recorder must report a failure rather than copy through the link.
    std::filesystem::create_directory_symlink(elsewhere, root / "audio");
    runBlocking(recorder.start(id));
    recorder.retainTake(take("A.m4a", "take"));
    EXPECT_EQ(recorder.failureMessage(),
              "Couldn't save audio. Your transcript is still available.");
    EXPECT_FALSE(runBlocking(recorder.stop()).has_value());
    EXPECT_TRUE(testsupport::filesIn(elsewhere).empty());
}

} // namespace
} // namespace orlune
