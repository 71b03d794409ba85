/*
 * Checks the life of a microphone take: its file, its errors, its silence gate and what remains on
 * disk. Each test builds a capture over a fake engine, starts it, delivers buffers by hand, stops
 * it and then asks for the file or the gated text. The streams returned by start are held but not
 * read, so recording is shown not to depend on a reader. Scratch folders are separate for each
 * test, which lets the tests count what is left in them.
 */
#include "Core/Audio/LiveAudioLevel.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Audio/AacFileWriter.hpp"
#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"
#include "OrluneSpeech/Online/KeptUploadRecordings.hpp"
#include "OrluneSpeech/Online/OnlineMicrophoneCapture.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "tests/Support/Audio/FakeAudioEngine.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace orlune {
namespace {

using testsupport::TempDirectory;

// The mask drops the file type bits: 0100600 becomes 0600. A path that can't be read gives 0,
// which fails the comparisons with 0700 and 0600 instead of throwing.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// One take's capture over a fake microphone whose buffers the test hands in.
struct Take {
    std::shared_ptr<FakeAudioEngine::Log> log = std::make_shared<FakeAudioEngine::Log>();
    // Not owned: the engine belongs to the capture's side after construction, so use this only
    // while the capture lives.
    FakeAudioEngine* microphone = nullptr;
    std::unique_ptr<OnlineMicrophoneCapture> capture;

    Take(const std::filesystem::path& folder, double rate = 16000,
         std::shared_ptr<LiveAudioTap> uploadTap = nullptr,
         std::shared_ptr<LiveAudioTap> secondary = nullptr) {
        auto engine = std::make_unique<FakeAudioEngine>(AudioFormat::float32(rate, 1), log);
        // Taken before the move below, which leaves engine null.
        microphone = engine.get();
        OnlineMicrophoneCapture::Options options;
        options.folder = folder;
        options.engine = std::move(engine);
        options.uploadTap = std::move(uploadTap);
        capture =
            std::make_unique<OnlineMicrophoneCapture>(std::move(secondary), std::move(options));
    }
    // Each buffer has 1600 frames, 0.1 s at the default rate of 16000, so 20 buffers make a 2 s
    // take.
    void speak(int buffers, float level) {
        for (int i = 0; i < buffers; ++i) {
            microphone->deliver(1600, level);
        }
    }
};

TEST(OnlineMicrophoneCapture, ATakeIsRecordedPrivatelyAndHandedOver) {
    const TempDirectory scratch;
    const auto folder = scratch.path() / "DudezuVere" / "OnlineTranscription";
    const auto library = std::make_shared<LiveAudioTap>();
    const auto kept = scratch.path() / "library.m4a";
    library->begin(kept);
    Take take(folder, 16000, nullptr, library);
    // Construction alone has created the missing parents and the private folder; start has not run
    // yet.
    EXPECT_EQ(modeOf(folder), 0700U);
    EXPECT_EQ(take.capture->url().parent_path(), folder);
    EXPECT_EQ(take.capture->url().extension(), ".m4a");
    EXPECT_FALSE(std::filesystem::exists(take.capture->url())) << "nothing written before audio";

    Stream<PCMBuffer> buffers = take.capture->start();
    take.speak(20, 0.3F);
    // The capture is stopped before finish, so no more audio is due when the file is closed.
    take.capture->stop();
    const auto file = take.capture->finish();
    EXPECT_EQ(file, take.capture->url());
    EXPECT_GT(std::filesystem::file_size(file), 0U);
    EXPECT_EQ(modeOf(file), 0600U);
    EXPECT_EQ(take.capture->gatedTranscript("spoken words"), "spoken words");
    EXPECT_FALSE(take.capture->wasInterrupted());
    // 20 buffers of 1600 frames at 16000 a second are exactly 2.0 s. An empty result would not
    // compare equal.
    EXPECT_EQ(library->finish(false), 2.0) << "the shared writer heard the same audio";

    take.capture->discard();
    EXPECT_FALSE(std::filesystem::exists(file));
    // A second discard, with the file already gone, must do nothing and not throw.
    take.capture->discard();
}

TEST(OnlineMicrophoneCapture, NoBufferAtAllIsAMicrophoneThatSentNothing) {
    const TempDirectory scratch;
    Take take(scratch.path());
    Stream<PCMBuffer> buffers = take.capture->start();
    take.capture->stop();
    try {
        // The missing audio comes to light here, not in stop, and as an OrluneError, unlike the
        // writer's failure in the next test.
        take.capture->finish();
        FAIL() << "finished";
    } catch (const OrluneError& error) {
        EXPECT_EQ(error, OrluneError::audioInputProducedNothing());
    }
}

TEST(OnlineMicrophoneCapture, AFailedWriterLeavesNothingToUpload) {
    const TempDirectory scratch;
    // This tap throws for each buffer it is asked to write. It is passed as the upload tap, so the
    // failure hits the take's own file.
    const auto failing = std::make_shared<LiveAudioTap>(
        [](AacFileWriter&, const PCMBuffer&) { throw std::runtime_error("disk full"); });
    Take take(scratch.path(), 16000, failing);
    Stream<PCMBuffer> buffers = take.capture->start();
    // The writer's exception must not escape from delivery, or the test would end here; it is
    // reported later by finish.
    take.speak(5, 0.3F);
    take.capture->stop();
    try {
        take.capture->finish();
        FAIL() << "finished";
    } catch (const OnlineTranscriptionError& error) {
        EXPECT_EQ(error.kind(), OnlineTranscriptionError::Kind::unreadableAudio);
    }
}

TEST(OnlineMicrophoneCapture, SilenceGatesTheTranscriptAway) {
    const TempDirectory scratch;
    Take silent(scratch.path());
    Stream<PCMBuffer> quiet = silent.capture->start();
    silent.speak(10, 0.0F);
    silent.capture->stop();
    // Ten buffers at level 0 were measured, so any text returned for them is replaced by an empty
    // string.
    EXPECT_EQ(silent.capture->gatedTranscript("thank you for watching"), "");

    Take spoken(scratch.path());
    Stream<PCMBuffer> loud = spoken.capture->start();
    // Only 2 of the 8 buffers carry sound, and silence follows them. The gate must look at the
    // whole take, not at how it ends.
    spoken.speak(1, 0.0F);
    spoken.speak(2, 0.2F);
    spoken.speak(5, 0.0F);
    spoken.capture->stop();
    EXPECT_EQ(spoken.capture->gatedTranscript("hello"), "hello") << "presence once is enough";

    // Never started, so there is no level to judge by, and the text passes unchanged.
    Take unmeasured(scratch.path());
    EXPECT_EQ(unmeasured.capture->gatedTranscript("kept"), "kept");
}

TEST(OnlineMicrophoneCapture, AFailedStartCanBeDiscarded) {
    const TempDirectory scratch;
    // The rate of 0 gives the fake microphone a format that start refuses.
    Take take(scratch.path(), 0);
    EXPECT_THROW(take.capture->start(), OrluneError);
    // Cleanup has to work even though start never completed, and must leave no partial file.
    take.capture->discard();
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

TEST(OnlineMicrophoneCapture, EachTakeHasItsOwnFile) {
    const TempDirectory scratch;
    Take first(scratch.path());
    Take second(scratch.path());
    // Neither capture has started, so the names are already distinct at construction, while both
    // takes are alive.
    EXPECT_NE(first.capture->url(), second.capture->url());
    EXPECT_EQ(first.capture->url().parent_path(), second.capture->url().parent_path());
}

// A kept take goes to the kept recordings, apart from the takes being written; one that is not
// kept leaves nothing.
TEST(OnlineMicrophoneCapture, AKeptRecordingOutlivesItsCaptureAmongTheKeptOnes) {
    const TempDirectory scratch;
    const KeptUploadRecordings kept(OnlineMicrophoneCapture::keptFolder(scratch.path()));
    std::filesystem::path file;
    {
        Take take(scratch.path());
        Stream<PCMBuffer> buffers = take.capture->start();
        take.speak(5, 0.3F);
        take.capture->stop();
        const std::filesystem::path written = take.capture->finish();
        // The order matters: finish completes the file, keep moves it under the same name, and the
        // discard after that must not reach the moved file.
        file = take.capture->keep();
        take.capture->discard();
        EXPECT_EQ(file, kept.folder() / written.filename());
        EXPECT_FALSE(std::filesystem::exists(written));
    }
    // Checked outside the block, when the capture has been destroyed, to show that the kept file
    // doesn't depend on it.
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(kept.contains(file));
    EXPECT_EQ(kept.totalBytes(), static_cast<std::int64_t>(std::filesystem::file_size(file)));
    {
        Take dropped(scratch.path());
        Stream<PCMBuffer> buffers = dropped.capture->start();
        dropped.speak(5, 0.3F);
        dropped.capture->stop();
        // Finished but neither kept nor discarded, so removing the file is left to the capture's
        // destructor at the end of the block.
        dropped.capture->finish();
    }
    // The iterator counts top-level entries only: the one left is the folder of kept recordings,
    // not the file inside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 1)
        << "a capture that is not kept leaves nothing when it goes";
}

TEST(OnlineMicrophoneCapture, AFolderOfAnotherKindIsRefused) {
    const TempDirectory scratch;
    const auto link = scratch.path() / "link";
    std::filesystem::create_directory_symlink(scratch.path(), link);
    // The link leads to a real directory and is still refused, already by the constructor.
    EXPECT_THROW(Take{link}, std::filesystem::filesystem_error);
    // The temporary stream closes at the end of this statement, so a regular file exists before
    // the next line tries it as a folder.
    std::ofstream(scratch.path() / "file") << "x";
    EXPECT_THROW(Take{scratch.path() / "file"}, std::filesystem::filesystem_error);
}

} // namespace
} // namespace orlune
