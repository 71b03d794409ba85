/*
 * Drives the capture with a scripted fake engine in place of a microphone. Each test builds a
 * capture through make and starts it with the analyzer's format; where the start succeeds, buffers
 * pushed through the fake come out of the returned stream. Stopping the capture ends that stream,
 * and buffers delivered before the stop can still be read after it.
 */
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Audio/LiveAudioLevel.hpp"
#include "Core/Audio/PreferredAudioInput.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneSpeech/Capture/AudioEngineCapture.hpp"
#include "tests/Support/Audio/FakeAudioEngine.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

// Returns only when the stream has ended, so a test has to stop the capture before it blocks on
// this; otherwise next() would wait for a buffer that never comes.
Task<std::vector<AnalyzerInput>> collect(Stream<AnalyzerInput> stream) {
    std::vector<AnalyzerInput> inputs;
    while (auto input = co_await stream.next()) {
        inputs.push_back(std::move(*input));
    }
    co_return inputs;
}

class AudioEngineCaptureTests : public ::testing::Test {
protected:
    // Shared with each fake that make creates, so its counts add up over the captures of one test.
    std::shared_ptr<FakeAudioEngine::Log> engineLog = std::make_shared<FakeAudioEngine::Log>();
    LiveAudioLevel levels{32};
    PreferredAudioInput preferred;
    // Points to the fake of the latest make. The capture owns it, so the pointer is valid only as
    // long as that capture lives.
    FakeAudioEngine* engine = nullptr;

    std::unique_ptr<AudioEngineCapture> make(AudioFormat format) {
        auto fake = std::make_unique<FakeAudioEngine>(format, engineLog);
        // Taken before the move below, which leaves `fake` empty.
        engine = fake.get();
        return std::make_unique<AudioEngineCapture>(nullptr, std::move(fake), &levels, &preferred);
    }
};

TEST_F(AudioEngineCaptureTests, UnusableFormatFailsStartWithoutInstallingTheTap) {
    LogCapture logs;
    // Either zero alone makes a format unusable: no sample rate with one channel, or 48000 Hz with
    // no channels.
    for (const AudioFormat format : {AudioFormat::float32(0, 1), AudioFormat::float32(48000, 0)}) {
        auto capture = make(format);
        try {
            (void)capture->start(AudioFormat::float32(16000, 1));
            ADD_FAILURE() << "start succeeded";
        } catch (const OrluneError& error) {
            EXPECT_EQ(error, OrluneError::audioInputProducedNothing());
        }
        EXPECT_FALSE(engineLog->tapInstalled);
        capture->stop();
        // Stopping after a failed start must not remove a tap that was never installed. The log is
        // shared, so zero here covers both rounds.
        EXPECT_EQ(engineLog->removeTapCalls, 0);
    }
    EXPECT_TRUE(logs.contains("audio", "installing mic tap — 0 Hz, 1 ch"));
    EXPECT_TRUE(
        logs.contains("audio", "input format reports 0 Hz — no usable microphone is routed"));
}

TEST_F(AudioEngineCaptureTests, SameOrNoAnalyzerFormatYieldsCopiesWithoutConverting) {
    const AudioFormat mic = AudioFormat::float32(16000, 1);
    // No analyzer format and one equal to the microphone's must both take the path without
    // conversion.
    for (const std::optional<AudioFormat> analyzer :
         {std::optional<AudioFormat>(), std::optional(mic)}) {
        auto capture = make(mic);
        Stream<AnalyzerInput> stream = capture->start(analyzer);
        EXPECT_FALSE(capture->converts());
        engine->deliver(4096, 0.25F);
        capture->stop();
        const auto inputs = runBlocking(collect(std::move(stream)));
        ASSERT_EQ(inputs.size(), 1U);
        EXPECT_EQ(inputs[0].buffer.format(), mic);
        EXPECT_EQ(inputs[0].buffer.floatChannel(0)[100], 0.25F);
    }
}

TEST_F(AudioEngineCaptureTests, ConvertsInCaptureOrderToTheAnalyzerFormat) {
    const AudioFormat analyzer = AudioFormat::float32(16000, 1);
    auto capture = make(AudioFormat::float32(48000, 2));
    Stream<AnalyzerInput> stream = capture->start(analyzer);
    EXPECT_TRUE(capture->converts());
    for (int i = 1; i <= 6; ++i) {
        // Levels rise from 0.1 to 0.6, so a sample's value tells which delivery it came from.
        engine->deliver(4096, 0.1F * static_cast<float>(i));
    }
    // Collect on the consumer side while conversions finish; then stop ends the stream.
    std::vector<AnalyzerInput> inputs;
    // A stream that ends early breaks the loop, and the size check below then fails instead of the
    // test waiting forever.
    runBlocking([&]() -> Task<void> {
        while (inputs.size() < 6) {
            auto input = co_await stream.next();
            if (!input) {
                break;
            }
            inputs.push_back(std::move(*input));
        }
    }());
    capture->stop();
    ASSERT_EQ(inputs.size(), 6U);
    std::uint64_t frames = 0;
    for (const AnalyzerInput& input : inputs) {
        EXPECT_EQ(input.buffer.format(), analyzer);
        frames += input.buffer.frameLength();
    }
    // Six buffers of 4096 are 24576 frames at 48000 Hz, which become 8192 at 16000 Hz. The
    // tolerance of 64 leaves room for frames gained or lost at the edges of the conversion.
    EXPECT_NEAR(static_cast<double>(frames), 6 * 4096 / 3.0, 64);
    // Order is kept: the last buffer is the loudest.
    const auto& last = inputs.back().buffer;
    // Read from the middle of the buffer, away from edges where a resampler may blend in the
    // quieter buffer before it.
    EXPECT_NEAR(last.floatChannel(0)[last.frameLength() / 2], 0.6F, 0.01F);
}

TEST_F(AudioEngineCaptureTests, BufferThatCannotBeCopiedIsStillHandedOutAsItsOwnCopy) {
    auto capture = make(AudioFormat::float32(16000, 1));
    Stream<AnalyzerInput> stream = capture->start(AudioFormat::float32(8000, 1));
    // Same rate and channel count as the microphone but int32 samples instead of float32. The 99
    // in the last of the 8 samples must arrive readable as int32, so the buffer was not converted
    // to the analyzer's 8000 Hz float format, and the signal statistics do not count it.
    auto ints = PCMBuffer::make({16000, 1, SampleFormat::int32}, 8);
    ints->setFrameLength(8);
    ints->int32Channel(0)[7] = 99;
    engine->deliverAsIs(*ints);
    capture->stop();
    const auto inputs = runBlocking(collect(std::move(stream)));
    ASSERT_EQ(inputs.size(), 1U);
    EXPECT_EQ(inputs[0].buffer.int32Channel(0)[7], 99);
    EXPECT_EQ(capture->signal().buffers(), 0);
}

} // namespace
} // namespace orlune
