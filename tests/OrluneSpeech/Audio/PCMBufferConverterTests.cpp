#include "OrluneSpeech/Audio/PCMBufferConverter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace orlune {
namespace {

// A sine of `amplitude` on every channel, delivered as 4096-frame buffers.
std::vector<PCMBuffer> sineBuffers(const AudioFormat& format, double seconds, float amplitude) {
    std::vector<PCMBuffer> buffers;
    const auto total = static_cast<std::uint32_t>(format.sampleRate * seconds);
    std::uint32_t frame = 0;
    while (frame < total) {
        const std::uint32_t n = std::min<std::uint32_t>(4096, total - frame);
        auto buffer = PCMBuffer::make(format, 4096);
        buffer->setFrameLength(n);
        for (std::uint32_t c = 0; c < format.channelCount; ++c) {
            auto samples = buffer->floatChannel(c);
            for (std::uint32_t i = 0; i < n; ++i) {
                samples[i] =
                    amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 *
                                                            (frame + i) / format.sampleRate));
            }
        }
        frame += n;
        buffers.push_back(std::move(*buffer));
    }
    return buffers;
}

struct RateCase {
    double rate;
    std::uint32_t channels;
};

class ConverterToSpeechFormat : public ::testing::TestWithParam<RateCase> {};

TEST_P(ConverterToSpeechFormat, KeepsDurationAndLevel) {
    const AudioFormat from = AudioFormat::float32(GetParam().rate, GetParam().channels);
    const AudioFormat to = AudioFormat::float32(16000, 1);
    auto converter = PCMBufferConverter::make(from, to);
    ASSERT_TRUE(converter);

    std::uint64_t outFrames = 0;
    double sumSquares = 0;
    for (const PCMBuffer& buffer : sineBuffers(from, 3.0, 0.5F)) {
        auto converted = converter->convert(buffer);
        ASSERT_FALSE(converter->lastConversionFailed());
        if (!converted) {
            continue;
        }
        EXPECT_EQ(converted->format(), to);
        EXPECT_LE(converted->frameLength(), converter->outputCapacity(buffer.frameLength()));
        for (float s : converted->floatChannel(0).first(converted->frameLength())) {
            sumSquares += static_cast<double>(s) * s;
        }
        outFrames += converted->frameLength();
    }
    // The resampler holds back a few milliseconds of filter delay; it is never flushed.
    EXPECT_NEAR(static_cast<double>(outFrames) / 16000.0, 3.0, 0.01);
    // Identical channels mix down to the same sine: RMS of 0.5 amplitude is 0.354.
    EXPECT_NEAR(std::sqrt(sumSquares / static_cast<double>(outFrames)), 0.5 / std::sqrt(2.0), 0.01);
}

INSTANTIATE_TEST_SUITE_P(StereoSources, ConverterToSpeechFormat,
                         ::testing::Values(RateCase{44100, 2}, RateCase{48000, 2},
                                           RateCase{48000, 1}));

TEST(PCMBufferConverterTests, OutputCapacityIsRatioOfFramesPlus64) {
    auto converter =
        PCMBufferConverter::make(AudioFormat::float32(48000, 1), AudioFormat::float32(16000, 1));
    ASSERT_TRUE(converter);
    EXPECT_EQ(converter->outputCapacity(4096), 1365U + 64U);
}

TEST(PCMBufferConverterTests, RefusesUnusableFormatsAndForeignBuffers) {
    EXPECT_FALSE(
        PCMBufferConverter::make(AudioFormat::float32(0, 1), AudioFormat::float32(16000, 1)));
    EXPECT_FALSE(
        PCMBufferConverter::make(AudioFormat::float32(48000, 0), AudioFormat::float32(16000, 1)));

    auto converter =
        PCMBufferConverter::make(AudioFormat::float32(48000, 2), AudioFormat::float32(16000, 1));
    ASSERT_TRUE(converter);
    auto other = PCMBuffer::make(AudioFormat::float32(44100, 2), 128);
    other->setFrameLength(128);
    EXPECT_FALSE(converter->convert(*other));
    EXPECT_TRUE(converter->lastConversionFailed());

    // An empty buffer gives nothing, and that is not a failure.
    auto empty = PCMBuffer::make(AudioFormat::float32(48000, 2), 0);
    EXPECT_FALSE(converter->convert(*empty));
    EXPECT_FALSE(converter->lastConversionFailed());
}

TEST(PCMBufferConverterTests, CopyIsIndependentForFloatAndInt16AndRefusesOthers) {
    auto floats = PCMBuffer::make(AudioFormat::float32(48000, 2), 8);
    floats->setFrameLength(3);
    floats->floatChannel(1)[2] = 0.25F;
    auto copiedFloats = PCMBufferConverter::copy(*floats);
    ASSERT_TRUE(copiedFloats);
    EXPECT_EQ(copiedFloats->frameCapacity(), 3U);
    EXPECT_EQ(copiedFloats->frameLength(), 3U);
    floats->floatChannel(1)[2] = 0.75F;
    EXPECT_EQ(copiedFloats->floatChannel(1)[2], 0.25F);

    auto shorts = PCMBuffer::make({16000, 1, SampleFormat::int16}, 4);
    shorts->setFrameLength(4);
    shorts->int16Channel(0)[3] = -1234;
    auto copiedShorts = PCMBufferConverter::copy(*shorts);
    ASSERT_TRUE(copiedShorts);
    EXPECT_EQ(copiedShorts->int16Channel(0)[3], -1234);

    auto ints = PCMBuffer::make({16000, 1, SampleFormat::int32}, 4);
    ints->setFrameLength(4);
    EXPECT_FALSE(PCMBufferConverter::copy(*ints));
}

} // namespace
} // namespace orlune
