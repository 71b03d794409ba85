// Files read in the speech models' format: 16 kHz mono float chunks of at most 1,600 frames.

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "OrluneSpeech/Files/AudioFileReadError.hpp"
#include "OrluneSpeech/Files/SpeechModelAudioFile.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace orlune {
namespace {

using testsupport::SpeechFixtures;
using Failure = SpeechModelAudioFile::Failure;

// The scratch folder is static, so the tests of this suite share it and it goes away after the
// last one. Each test therefore writes under file names of its own.
class SpeechModelAudioFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder_ = SpeechFixtures::scratchFolder("model-audio"); }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    // A 32-bit float WAV at `rate` Hz, mono, holding `samples`.
    static std::filesystem::path floatWav(const std::string& name, std::uint32_t rate,
                                          const std::vector<float>& samples) {
        const auto file = folder_ / name;
        std::ofstream out(file, std::ios::binary);
        // Writes the low `size` bytes of `value`, lowest first, as WAV headers need whatever the
        // host's byte order: 16000 in four bytes goes out as 80 3E 00 00.
        const auto put = [&out](std::uint32_t value, int size) {
            for (int i = 0; i < size; ++i) {
                out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
            }
        };
        const auto bytes = static_cast<std::uint32_t>(samples.size() * 4);
        out << "RIFF";
        // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the fmt chunk, 8 for
        // the data header, then the samples. 1,600 samples give 6,400 data bytes and a size of
        // 6,436.
        put(36 + bytes, 4);
        out << "WAVEfmt ";
        put(16, 4);
        put(3, 2); // IEEE float
        put(1, 2);
        put(rate, 4);
        put(rate * 4, 4);
        put(4, 2);
        put(32, 2);
        out << "data";
        put(bytes, 4);
        for (const float sample : samples) {
            std::uint32_t raw = 0;
            // Copies the bit pattern; a cast would convert the number and lose the fraction, and a
            // NaN could not be carried through.
            std::memcpy(&raw, &sample, 4);
            put(raw, 4);
        }
        return file;
    }

    // Other exception types pass through to the test. If nothing is thrown, the failure is already
    // recorded and the returned value merely satisfies the signature; no caller expects it.
    static Failure failureOf(const std::function<void()>& open) {
        try {
            open();
        } catch (const SpeechModelAudioFile::Error& error) {
            return error.failure();
        }
        ADD_FAILURE() << "no failure";
        return Failure::conversionFailed;
    }

    static inline std::filesystem::path folder_;
};

TEST_F(SpeechModelAudioFileTest, StereoAt44kBecomesShortMonoChunksAt16k) {
    const auto file = folder_ / "stereo.wav";
    ASSERT_EQ(SpeechFixtures::run({"sox", "-n", "-r", "44100", "-c", "2", file.string(), "synth",
                                   "2.5", "sine", "440"}),
              0);
    SpeechModelAudioFile audio(file);
    std::size_t frames = 0;
    std::size_t chunks = 0;
    float peak = 0;
    while (auto chunk = audio.nextBuffer()) {
        ++chunks;
        EXPECT_EQ(chunk->format(), AudioFormat::float32(16000, 1));
        EXPECT_GE(chunk->frameLength(), 1U);
        EXPECT_LE(chunk->frameLength(), SpeechModelAudioFile::kChunkFrames);
        for (const float s : chunk->floatChannel(0).first(chunk->frameLength())) {
            peak = std::max(peak, std::fabs(s));
        }
        frames += chunk->frameLength();
    }
    // 2.5 s at 16 kHz, give or take the resampler's edge.
    EXPECT_NEAR(static_cast<double>(frames), 40000.0, 40.0);
    // 40,000 frames at 1,600 a chunk need 25 chunks, and so does the lowest total the tolerance
    // lets through. Shorter chunks may raise the count.
    EXPECT_GE(chunks, 25U);
    EXPECT_GT(peak, 0.5F);
    // The end is lasting: further calls stay empty instead of starting again or throwing.
    EXPECT_FALSE(audio.nextBuffer());
    EXPECT_FALSE(audio.nextBuffer());
}

TEST_F(SpeechModelAudioFileTest, WhatCannotBeReadIsRefusedWithItsReason) {
    EXPECT_EQ(failureOf([] { SpeechModelAudioFile{folder_}; }), Failure::invalidFile);
    EXPECT_STREQ(SpeechModelAudioFile::Error(Failure::invalidFile).what(),
                 "Choose a local audio file.");

    const auto wav = floatWav("link-target.wav", 16000, std::vector<float>(1600, 0.1F));
    const auto link = folder_ / "link.wav";
    std::filesystem::create_symlink(wav, link);
    // The target is a well-formed WAV of 1,600 samples, so the refusal is due to the link itself.
    EXPECT_EQ(failureOf([&link] { SpeechModelAudioFile{link}; }), Failure::invalidFile);

    // A missing path surfaces as the filesystem's own exception, which failureOf would not catch.
    EXPECT_THROW(SpeechModelAudioFile(folder_ / "missing.wav"), std::filesystem::filesystem_error);

    const auto empty = floatWav("empty.wav", 16000, {});
    EXPECT_EQ(failureOf([&empty] { SpeechModelAudioFile{empty}; }), Failure::invalidFormat);
    EXPECT_STREQ(SpeechModelAudioFile::Error(Failure::invalidFormat).what(),
                 "This audio file is empty or has an unsupported format.");

    const auto notAudio = folder_ / "notes.m4a";
    std::ofstream(notAudio) << "plain words, no audio";
    EXPECT_THROW(SpeechModelAudioFile{notAudio}, AudioFileReadError);
}

TEST_F(SpeechModelAudioFileTest, ASampleThatIsNotANumberIsRefused) {
    std::vector<float> samples(4000, 0.1F);
    // With chunks of at most 1,600 frames, sample 2500 lies beyond the first one. The file is
    // opened outside failureOf, so the refusal has to come from reading, not from the constructor.
    samples[2500] = std::numeric_limits<float>::quiet_NaN();
    SpeechModelAudioFile audio(floatWav("nan.wav", 16000, samples));
    EXPECT_EQ(failureOf([&audio] {
                  while (audio.nextBuffer()) {
                  }
              }),
              Failure::invalidFormat);
}

// The path is taken by value so the coroutine keeps its own copy however late the executor runs
// it. The loop has no cancellation check of its own.
Task<std::size_t> readAll(std::filesystem::path file) {
    SpeechModelAudioFile audio(file);
    std::size_t chunks = 0;
    while (audio.nextBuffer()) {
        ++chunks;
    }
    co_return chunks;
}

TEST_F(SpeechModelAudioFileTest, ACancelledTaskStopsBeforeTheNextChunk) {
    const auto file = floatWav("long.wav", 16000, std::vector<float>(16000, 0.1F));
    ManualExecutor executor;
    Handle<std::size_t> read = spawn(executor, readAll(file));
    // Cancelled before the executor is run, so the outcome does not depend on timing.
    read.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(read.done());
    EXPECT_THROW(read.get(), Cancelled);

    Handle<std::size_t> whole = spawn(executor, readAll(file));
    executor.runUntilIdle();
    // The same file read without cancelling gives 16,000 / 1,600 = 10 chunks, which shows that the
    // file was not what stopped the first read.
    EXPECT_EQ(whole.get(), 10U);
}

} // namespace
} // namespace orlune
