/*
 * Follows captured audio from buffers into an AAC file and checks when nothing may stay on disk.
 * LiveAudioTap takes one recording at a time: begin names the file, append queues buffers, and
 * finish returns the seconds written or none. MicAudioRecorder works on top of it with an
 * AudioFileStore that supplies the file name; the tests stand in for the microphone by appending
 * to the tap they share with the recorder. Outcomes are read from the returned durations, the
 * folder contents, a probe of the file and the captured log.
 */
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Log/LogCapture.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "OrluneSpeech/Audio/AudioFileError.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "OrluneSpeech/Recording/MicAudioRecorder.hpp"
#include "tests/Support/Audio/AudioFileProbe.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>

namespace orlune {
namespace {

// Compared with whole log messages, so it has to match the tap's wording exactly.
constexpr std::string_view kWriterFailed = "Audio recording writer failed; capture is incomplete";

// A buffer of `frames` frames of a quiet tone in `format`.
PCMBuffer tone(const AudioFormat& format, std::uint32_t frames) {
    auto buffer = PCMBuffer::make(format, frames);
    // The room made for the samples and the number of valid frames are separate; the length has to
    // be set for the frames to count.
    buffer->setFrameLength(frames);
    for (std::uint32_t c = 0; c < format.channelCount; ++c) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            // Each channel gets the same wave, which starts at zero in each buffer. A step of 0.05
            // radians per frame is about 127 Hz at 16 kHz: 0.05 × 16,000 / 2π.
            buffer->floatChannel(c)[i] = 0.1F * static_cast<float>(std::sin(0.05 * i));
        }
    }
    // The buffer sits inside the object that make returned, so it is not moved out automatically
    // and needs the explicit move.
    return std::move(*buffer);
}

// At this rate the 1600-frame buffers used throughout last exactly 0.1 s.
const AudioFormat kSpeechFormat = AudioFormat::float32(16000, 1);

// Counts the direct entries of a folder, subfolders included as one each. A folder that does not
// exist counts as empty, because the iterator would throw for it.
std::size_t entries(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(folder)) {
        return 0;
    }
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

class LiveAudioTapTests : public ::testing::Test {
protected:
    std::filesystem::path folder = testsupport::SpeechFixtures::scratchFolder("tap");
    LogCapture logs;
};

TEST_F(LiveAudioTapTests, WritesOnlyBetweenBeginAndFinish) {
    LiveAudioTap tap;
    tap.append(tone(kSpeechFormat, 1600)); // not recording: nothing happens
    EXPECT_EQ(entries(folder), 0U);

    tap.begin(folder / "a.m4a");
    tap.begin(folder / "b.m4a"); // ignored: the first file keeps growing
    for (int i = 0; i < 10; ++i) {
        tap.append(tone(kSpeechFormat, 1600));
    }
    const auto seconds = tap.finish(false);
    ASSERT_TRUE(seconds);
    // Ten buffers of 1600 frames are 16,000 frames, or 1.0 s. The buffer appended before begin
    // would have made it 1.1.
    EXPECT_DOUBLE_EQ(*seconds, 1.0);
    EXPECT_TRUE(std::filesystem::exists(folder / "a.m4a"));
    EXPECT_FALSE(std::filesystem::exists(folder / "b.m4a"));

    tap.append(tone(kSpeechFormat, 1600)); // after finish: ignored
    // The take is already closed, so a second finish has no duration to give, and the finished
    // file stays where it is.
    EXPECT_FALSE(tap.finish(false));
    EXPECT_EQ(entries(folder), 1U);
}

TEST_F(LiveAudioTapTests, ConvertsCaptureFormatToSixteenKilohertzMono) {
    LiveAudioTap tap;
    const AudioFormat capture = AudioFormat::float32(48000, 2);
    tap.begin(folder / "take.m4a");
    for (int i = 0; i < 24; ++i) { // 24 × 4096 frames at 48 kHz = 2.048 s
        tap.append(tone(capture, 4096));
    }
    const auto seconds = tap.finish(false);
    ASSERT_TRUE(seconds);
    // The tolerance of 0.01 s is 160 frames at 16 kHz, room for a few frames gained or lost in the
    // conversion.
    EXPECT_NEAR(*seconds, 2.048, 0.01);
    const auto probe = testsupport::AudioFileProbe::read(folder / "take.m4a");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->codec, "aac");
    EXPECT_EQ(probe->sampleRate, 16000);
    EXPECT_EQ(probe->channels, 1);
    // Wider than the check above because AAC is coded in whole blocks, commonly 1024 frames or 64
    // ms at 16 kHz, so the decoded length need not match the written one exactly.
    EXPECT_NEAR(probe->decodedSeconds, *seconds, 0.1);
}

TEST_F(LiveAudioTapTests, FinishRightAfterBeginCreatesNoFile) {
    LiveAudioTap tap;
    tap.begin(folder / "take.m4a");
    // With no buffer in between there is no duration and no file, so a caller has nothing to clean
    // up.
    EXPECT_FALSE(tap.finish(false));
    EXPECT_EQ(entries(folder), 0U);
}

TEST_F(LiveAudioTapTests, FileThatCannotBeCreatedLogsOnceAndFinishGivesNone) {
    LiveAudioTap tap;
    // The parent folder is not there and begin does not report it; the failure shows up in the log
    // and as a missing duration.
    tap.begin(folder / "missing-folder" / "take.m4a");
    for (int i = 0; i < 5; ++i) {
        tap.append(tone(kSpeechFormat, 1600));
    }
    EXPECT_FALSE(tap.finish(false));
    const auto records = logs.records("audio");
    // Five buffers but one record: after the first failure the later ones are dropped without a
    // message.
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const auto& r) { return r.message == kWriterFailed; }),
              1);
}

TEST_F(LiveAudioTapTests, WriteFailureKeepsEarlierFramesUnlessDiscarded) {
    int calls = 0;
    // Takes the place of the tap's write step. Only the third call throws; the fourth to sixth
    // would succeed if they were made.
    auto failingThird = [&calls](AacFileWriter& file, const PCMBuffer& buffer) {
        if (++calls == 3) {
            throw AudioFileError("disk full");
        }
        file.write(buffer);
    };
    for (const bool discard : {false, true}) {
        // Without the reset the second round would start counting at 3 or above and never reach
        // the failing call.
        calls = 0;
        LiveAudioTap tap(failingThird);
        tap.begin(folder / (discard ? "discard.m4a" : "keep.m4a"));
        for (int i = 0; i < 6; ++i) {
            tap.append(tone(kSpeechFormat, 1600));
        }
        const auto seconds = tap.finish(discard);
        if (discard) {
            EXPECT_FALSE(seconds);
        } else {
            ASSERT_TRUE(seconds);
            // 2 × 1600 / 16,000 = 0.2 s. Had the writer carried on after the failure, five buffers
            // would have been written, which is 0.5 s.
            EXPECT_DOUBLE_EQ(*seconds, 0.2); // the two buffers before the failure
        }
    }
}

// The audio thread only copies and queues: with the writer stuck on the disk, every append
// still returns, and the queued buffers are all written once the disk answers.
TEST_F(LiveAudioTapTests, AppendNeverWaitsForAStalledWriter) {
    std::promise<void> diskAnswers;
    // A shared future can be copied, so the closure that holds it can be copied too.
    std::shared_future<void> answered = diskAnswers.get_future().share();
    LiveAudioTap tap([answered](AacFileWriter& file, const PCMBuffer& buffer) {
        // Holds the writer at its first buffer until the promise is set; after that it returns at
        // once for all the others.
        answered.wait();
        file.write(buffer);
    });
    tap.begin(folder / "take.m4a");
    // Runs on a thread of its own, so an append that did block would not stop the test from
    // reaching the line that releases the writer.
    auto audioThread = std::async(std::launch::async, [&tap] {
        for (int i = 0; i < 50; ++i) {
            tap.append(tone(kSpeechFormat, 1600));
        }
    });
    // A hang guard only: the appends finish at once unless they wait for the writer.
    const std::future_status appended = audioThread.wait_for(std::chrono::seconds(30));
    // Comes before the assertion on purpose: a failed ASSERT returns from the test, and the
    // destructors could then wait for threads that are still stuck on the promise.
    diskAnswers.set_value();
    ASSERT_EQ(appended, std::future_status::ready);
    const auto seconds = tap.finish(false);
    ASSERT_TRUE(seconds);
    // 50 buffers of 0.1 s each. finish has to wait for the queue to empty, or the total would fall
    // short.
    EXPECT_DOUBLE_EQ(*seconds, 5.0);
}

TEST_F(LiveAudioTapTests, UncopyableBufferFailsTheTake) {
    LiveAudioTap tap;
    tap.begin(folder / "take.m4a");
    tap.append(tone(kSpeechFormat, 1600));
    auto ints = PCMBuffer::make({16000, 1, SampleFormat::int32}, 16);
    ints->setFrameLength(16);
    // The take is open and has a good buffer already, yet this one with integer samples fails it
    // as a whole, with the same log record as a disk error.
    tap.append(*ints);
    tap.append(tone(kSpeechFormat, 1600));
    EXPECT_FALSE(tap.finish(true));
    EXPECT_TRUE(logs.contains("audio", kWriterFailed));
}

class MicAudioRecorderTests : public ::testing::Test {
protected:
    std::filesystem::path folder = testsupport::SpeechFixtures::scratchFolder("recorder");
    std::shared_ptr<AudioFileStore> store =
        std::make_shared<AudioFileStore>(folder / "OrluneAudio");
    std::shared_ptr<LiveAudioTap> tap = std::make_shared<LiveAudioTap>();
    // Built from the two members above, so it has to be declared after them.
    MicAudioRecorder recorder{store, tap};
    ManualExecutor executor;

    // start has to finish before the append, because a tap that is not recording drops the buffer.
    // Too short a take gives none.
    std::optional<RecordedAudio> take(std::uint32_t frames, const Uuid& id) {
        runUntilIdle(executor, recorder.start(id));
        tap->append(tone(kSpeechFormat, frames));
        return runUntilIdle(executor, recorder.stop());
    }
};

TEST_F(MicAudioRecorderTests, KeepsTakesLongerThanATenthOfASecond) {
    struct Case {
        std::uint32_t frames;
        bool kept;
    };
    // The limit itself is not enough: 1600 / 16,000 is exactly 0.1 s and is dropped, while 1601
    // frames, 0.1000625 s, are kept.
    for (const Case c : {Case{1600, false}, Case{1601, true}, Case{0, false}}) {
        SCOPED_TRACE(c.frames);
        const Uuid id = Uuid::random();
        // The name depends on the id alone, so the file can be looked up even when no audio comes
        // back.
        const std::string filename = store->makeFilename(id);
        const auto audio = take(c.frames, id);
        EXPECT_EQ(audio.has_value(), c.kept);
        // A take that is too short must not leave its file behind either.
        EXPECT_EQ(std::filesystem::exists(store->url(filename)), c.kept);
        if (audio) {
            EXPECT_EQ(audio->filename, filename);
            EXPECT_DOUBLE_EQ(audio->durationSeconds(), 1601.0 / 16000.0);
        }
    }
}

TEST_F(MicAudioRecorderTests, SecondStartIsIgnoredAndStopWithoutStartGivesNone) {
    // Stopping an idle recorder is allowed and simply gives none, as it does again after the take
    // below.
    EXPECT_FALSE(runUntilIdle(executor, recorder.stop()));

    const Uuid first = Uuid::random();
    runUntilIdle(executor, recorder.start(first));
    runUntilIdle(executor, recorder.start(Uuid::random()));
    tap->append(tone(kSpeechFormat, 16000));
    const auto audio = runUntilIdle(executor, recorder.stop());
    ASSERT_TRUE(audio);
    // The name comes from the first id, so the second start neither replaced the take nor opened
    // another file.
    EXPECT_EQ(audio->filename, store->makeFilename(first));
    EXPECT_EQ(entries(store->directory()), 1U);
    EXPECT_FALSE(runUntilIdle(executor, recorder.stop()));
}

// A take is written only into a private folder of this user's: never through a link in the
// folder's place (it would land outside the store, out of reach of delete and delete-all), never
// into a folder of another user's, nor into a temporary fallback that another user made first.
TEST(MicAudioRecorderFolderTests, RecordsOnlyIntoAPrivateFolderOfThisUser) {
    namespace fs = std::filesystem;
    const fs::path root = testsupport::SpeechFixtures::scratchFolder("recorder-folders");
    // Remembers the variable for the length of the test, since one of the cases below overwrites
    // it.
    const auto runtime = testsupport::ScopedEnvironment::restoring({"XDG_RUNTIME_DIR"});

    // Hands a folder to another user; false when this process may not (not root).
    const auto giveAway = [](const fs::path& folder) {
        // Open to everyone, so a plain write would go through and only the recorder's own check of
        // the folder can stop the take.
        fs::permissions(folder, fs::perms(0777));
        return ::chown(folder.c_str(), 65534, 65534) == 0;
    };
    struct Case {
        std::string label;
        // Makes the store and returns where a misdirected take would land; none when the case
        // cannot be made here.
        std::function<std::optional<fs::path>(const fs::path&, std::shared_ptr<AudioFileStore>&)>
            prepare;
        bool recorded;
    };
    const std::vector<Case> cases{
        {"a folder of its own",
         [](const fs::path& base, std::shared_ptr<AudioFileStore>& store) {
             // The case makes no folder itself; the take must still end up in one.
             store = std::make_shared<AudioFileStore>(base / "OrluneAudio");
             return std::optional(base / "OrluneAudio");
         },
         true},
        {"a link to another folder",
         [](const fs::path& base, std::shared_ptr<AudioFileStore>& store) {
             fs::create_directory(base / "elsewhere");
             // The target is this user's own and private, so the link is the only reason left to
             // refuse. A take written through it would land here, which is why this is the folder
             // returned.
             fs::permissions(base / "elsewhere", fs::perms(0700));
             fs::create_directory_symlink(base / "elsewhere", base / "OrluneAudio");
             store = std::make_shared<AudioFileStore>(base / "OrluneAudio");
             return std::optional(base / "elsewhere");
         },
         false},
        {"another user's folder",
         [&giveAway](const fs::path& base, std::shared_ptr<AudioFileStore>& store) {
             fs::create_directory(base / "OrluneAudio");
             store = std::make_shared<AudioFileStore>(base / "OrluneAudio");
             return giveAway(base / "OrluneAudio") ? std::optional(base / "OrluneAudio")
                                                   : std::nullopt;
         },
         false},
        {"a temporary fallback another user made",
         [&giveAway](const fs::path& base, std::shared_ptr<AudioFileStore>& store) {
             ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
             // Asked for only after XDG_RUNTIME_DIR has been pointed at this case's folder.
             const fs::path temporary = AppPaths::temporary();
             fs::create_directories(temporary / "OrluneAudio");
             // The lookup of the home folder throws, which makes the store fall back to the
             // temporary folder prepared above.
             store = std::make_shared<AudioFileStore>(AudioFileStore::makeDefault(
                 []() -> fs::path { throw std::runtime_error("no home folder"); }));
             // Both levels are given away, the inner one first. If either chown fails, the case
             // counts as not made.
             return giveAway(temporary / "OrluneAudio") && giveAway(temporary)
                        ? std::optional(temporary / "OrluneAudio")
                        : std::nullopt;
         },
         false},
    };
    std::vector<std::string> notMade;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path base = root / c.label;
        fs::create_directory(base);
        std::shared_ptr<AudioFileStore> store;
        const std::optional<fs::path> landing = c.prepare(base, store);
        if (!landing) {
            // Noted and passed over, so the cases that need no other user still run and are still
            // checked.
            notMade.push_back(c.label);
            continue;
        }
        // New for each case, so a refusal logged by an earlier one is not found again.
        const LogCapture logs;
        auto tap = std::make_shared<LiveAudioTap>();
        MicAudioRecorder recorder(store, tap);
        ManualExecutor executor;
        const Uuid id = Uuid::random();
        runUntilIdle(executor, recorder.start(id));
        // One second, well above the shortest take that is kept, so a missing result cannot be put
        // down to length. After a refused start the tap is not recording and drops it.
        tap->append(tone(kSpeechFormat, 16000));
        const auto audio = runUntilIdle(executor, recorder.stop());

        EXPECT_EQ(audio.has_value(), c.recorded);
        // Looks where the take would really have landed, so a file written in the wrong place is
        // found even if stop gave none.
        EXPECT_EQ(entries(*landing), c.recorded ? 1U : 0U);
        EXPECT_EQ(logs.contains("audio", "Audio folder is not private; the take is not recorded"),
                  !c.recorded);
        if (c.recorded) {
            EXPECT_TRUE(store->fileExists(*audio));
        }
    }

    // Has to come before the skip, which returns from the test at once.
    fs::remove_all(root);
    if (!notMade.empty()) {
        GTEST_SKIP() << "no folder can be given to another user here (not root): " << notMade.size()
                     << " cases not run";
    }
}

} // namespace
} // namespace orlune
