#include "Core/Async/RunBlocking.hpp"
#include "OrluneSpeech/Files/AudioFileDecoder.hpp"
#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"
#include "OrluneSpeech/Files/AudioFileReadError.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orlune {
namespace {

using testing::SpeechFixtures;

class AudioFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder_ = SpeechFixtures::scratchFolder("audio-files"); }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    // A tone of `seconds` at `rate` Hz with `channels` channels, in the format of the name.
    static std::filesystem::path tone(const std::string& name, double seconds, int rate = 16000,
                                      int channels = 1) {
        const auto file = folder_ / name;
        EXPECT_EQ(SpeechFixtures::run({"sox", "-n", "-r", std::to_string(rate), "-c",
                                       std::to_string(channels), file.string(), "synth",
                                       std::to_string(seconds), "sine", "440"}),
                  0);
        return file;
    }

    static inline std::filesystem::path folder_;
};

TEST_F(AudioFileTest, DurationsAreReadByFfmpeg) {
    struct Case {
        std::filesystem::path file;
        double seconds;
    };
    const std::vector<Case> cases{{tone("short.wav", 2.5), 2.5},
                                  {tone("stereo.flac", 1.0, 44100, 2), 1.0},
                                  {tone("long.ogg", 12.0, 48000, 1), 12.0}};
    AudioFileDurationReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const Duration d = runBlocking(reader.duration(c.file));
        EXPECT_NEAR(d.toSeconds(), c.seconds, 0.01);
    }
}

TEST_F(AudioFileTest, WhatIsNotAudioLastsZero) {
    const auto text = folder_ / "notes.txt";
    std::ofstream(text) << "this is not audio\n";
    const auto empty = folder_ / "empty.m4a";
    std::ofstream{empty};
    const auto garbage = folder_ / "garbage.wav";
    std::ofstream(garbage) << std::string(4096, '\x7f');
    for (const auto& file : {text, empty, garbage, folder_ / "missing.mp3", folder_}) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(AudioFileDurationReader::read(file), Duration());
    }
}

TEST_F(AudioFileTest, DecoderDeliversTheWholeFileAsSixteenKilohertzMono) {
    AudioFileDecoder decoder(tone("decode.wav", 1.5, 48000, 2));
    EXPECT_NEAR(decoder.statedSeconds(), 1.5, 0.01);
    std::vector<std::int16_t> chunk;
    std::size_t samples = 0;
    std::int16_t peak = 0;
    while (decoder.read(chunk)) {
        EXPECT_FALSE(chunk.empty());
        samples += chunk.size();
        for (const std::int16_t s : chunk) {
            peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(s)));
        }
    }
    EXPECT_TRUE(chunk.empty());
    EXPECT_FALSE(decoder.read(chunk)); // stays at the end
    EXPECT_NEAR(static_cast<double>(samples), 1.5 * 16000, 32);
    EXPECT_GT(peak, 1000);
}

TEST_F(AudioFileTest, DecoderRefusesWhatItCannotRead) {
    const auto text = folder_ / "readme.txt";
    std::ofstream(text) << "plain text\n";
    EXPECT_THROW(AudioFileDecoder{folder_ / "absent.wav"}, AudioFileReadError);
    EXPECT_THROW(AudioFileDecoder{text}, AudioFileReadError);
    try {
        AudioFileDecoder decoder(folder_ / "absent.wav");
    } catch (const AudioFileReadError& error) {
        EXPECT_NE(std::string(error.what()).find("absent.wav"), std::string::npos);
    }
}

} // namespace
} // namespace orlune
