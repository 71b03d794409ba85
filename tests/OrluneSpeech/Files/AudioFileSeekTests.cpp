// Seeking in a decoded file: the playback of a saved take jumps to a place and reads on.

#include "OrluneSpeech/Files/AudioFileDecoder.hpp"
#include "tests/Support/Audio/MonitorRecorder.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orlune {
namespace {

std::vector<float> readAll(AudioFileDecoder& decoder) {
    std::vector<float> all;
    std::vector<float> chunk;
    while (decoder.read(chunk)) {
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    return all;
}

class AudioFileSeekTest : public ::testing::Test {
protected:
    void SetUp() override {
        take = folder.path() / "take.m4a";
        testsupport::writeChirpTake(take, 2.0);
        AudioFileDecoder whole(take, AudioFileDecoder::Samples::float32);
        all = readAll(whole);
        ASSERT_NEAR(static_cast<double>(all.size()) / 16000, 2.0, 0.05);
    }
    testsupport::TempDirectory folder{"orlune-seek"};
    std::filesystem::path take;
    std::vector<float> all;
};

TEST_F(AudioFileSeekTest, ReadsOnFromTheSampleAtTheTarget) {
    struct Case {
        double target;
    };
    for (const Case c : {Case{1.0}, Case{0.25}, Case{1.9}, Case{0.0}}) {
        AudioFileDecoder decoder(take, AudioFileDecoder::Samples::float32);
        std::vector<float> chunk;
        ASSERT_TRUE(decoder.read(chunk)) << "read a little first";
        decoder.seek(c.target);
        const std::vector<float> rest = readAll(decoder);
        const auto skipped = static_cast<std::size_t>(c.target * 16000);
        // As many samples as are left after the target, within one AAC frame.
        EXPECT_NEAR(static_cast<double>(rest.size()), static_cast<double>(all.size() - skipped),
                    1024)
            << c.target;
        // And they are those samples: a stretch just after the target lies at its start.
        const std::vector<float> stretch(
            all.begin() + static_cast<std::ptrdiff_t>(skipped + 800),
            all.begin() + static_cast<std::ptrdiff_t>(std::min(skipped + 1600, all.size())));
        const auto found = testsupport::bestCorrelation(
            std::vector<float>(rest.begin(),
                               rest.begin() + static_cast<std::ptrdiff_t>(
                                                  std::min<std::size_t>(rest.size(), 4000))),
            stretch);
        EXPECT_GT(found.value, 0.95) << c.target;
        EXPECT_NEAR(static_cast<double>(found.lag), 800, 40) << c.target;
    }
}

TEST_F(AudioFileSeekTest, PastTheEndEndsAndBackAtTheStartReadsItAllAgain) {
    AudioFileDecoder decoder(take, AudioFileDecoder::Samples::float32);
    const std::vector<float> first = readAll(decoder);
    std::vector<float> chunk;
    EXPECT_FALSE(decoder.read(chunk)) << "at the end";
    decoder.seek(0);
    EXPECT_EQ(readAll(decoder).size(), first.size());
    decoder.seek(60);
    EXPECT_FALSE(decoder.read(chunk));
    decoder.seek(-3);
    EXPECT_EQ(readAll(decoder).size(), first.size()) << "below 0 is the start";
    decoder.seek(std::nan(""));
    EXPECT_EQ(readAll(decoder).size(), first.size()) << "not a number is the start";
}

} // namespace
} // namespace orlune
