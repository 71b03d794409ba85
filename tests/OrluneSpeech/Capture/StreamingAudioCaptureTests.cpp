#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Audio/LiveAudioLevel.hpp"
#include "Core/Audio/PreferredAudioInput.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneSpeech/Audio/AudioEngineError.hpp"
#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"
#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "tests/Support/Audio/AudioFileProbe.hpp"
#include "tests/Support/Audio/FakeAudioEngine.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace orlune {
namespace {

Task<std::vector<PCMBuffer>> collect(Stream<PCMBuffer> stream) {
    std::vector<PCMBuffer> buffers;
    while (auto buffer = co_await stream.next()) {
        buffers.push_back(std::move(*buffer));
    }
    co_return buffers;
}

class StreamingAudioCaptureTests : public ::testing::Test {
protected:
    std::shared_ptr<FakeAudioEngine::Log> engineLog = std::make_shared<FakeAudioEngine::Log>();
    LiveAudioLevel levels{32};
    PreferredAudioInput preferred;
    LogCapture logs;
    ManualExecutor executor;
    FakeAudioEngine* engine = nullptr;

    std::unique_ptr<StreamingAudioCapture> make(AudioFormat format,
                                                std::shared_ptr<LiveAudioTap> secondary = {}) {
        auto fake = std::make_unique<FakeAudioEngine>(format, engineLog);
        engine = fake.get();
        return std::make_unique<StreamingAudioCapture>(nullptr, std::move(secondary),
                                                       std::move(fake), &levels, &preferred);
    }
};

TEST_F(StreamingAudioCaptureTests, UnusableFormatFailsStartWithoutInstallingTheTap) {
    for (const AudioFormat format : {AudioFormat::float32(0, 1), AudioFormat::float32(48000, 0)}) {
        auto capture = make(format);
        try {
            (void)capture->start();
            ADD_FAILURE() << "start succeeded";
        } catch (const OrluneError& error) {
            EXPECT_EQ(error, OrluneError::audioInputProducedNothing());
        }
        EXPECT_FALSE(engineLog->tapInstalled);
        capture->stop();
        EXPECT_EQ(engineLog->removeTapCalls, 0);
    }
    EXPECT_TRUE(logs.contains("audio", "installing mic tap — 0 Hz, 1 ch"));
    EXPECT_TRUE(
        logs.contains("audio", "input format reports 0 Hz — no usable microphone is routed"));
}

TEST_F(StreamingAudioCaptureTests, BuffersAreCopiedOutOfTheEnginesMemoryAndMetered) {
    auto secondary = std::make_shared<LiveAudioTap>();
    const auto folder = testsupport::SpeechFixtures::scratchFolder("capture-secondary");
    secondary->begin(folder / "take.m4a");
    auto capture = make(AudioFormat::float32(16000, 1), secondary);
    Stream<PCMBuffer> stream = capture->start();
    engine->deliver(4096, 0.25F);
    engine->deliver(0, 0.0F); // yielded and written, never metered
    engine->deliver(4096, 0.5F);
    capture->stop();
    capture->stop();
    EXPECT_EQ(engineLog->removeTapCalls, 1);

    const auto buffers = runUntilIdle(executor, collect(std::move(stream)));
    ASSERT_EQ(buffers.size(), 3U);
    EXPECT_EQ(buffers[0].floatChannel(0)[4095], 0.25F);
    EXPECT_EQ(buffers[1].frameLength(), 0U);
    EXPECT_EQ(buffers[2].floatChannel(0)[0], 0.5F);
    EXPECT_EQ(capture->signal().buffers(), 2);
    EXPECT_TRUE(capture->voiceMeter().hasPresence());
    EXPECT_TRUE(levels.snapshot().empty()); // stop clears the history
    EXPECT_EQ(levels.ingestedCount(), 2U);

    // The secondary writer alone still got every buffer.
    EXPECT_DOUBLE_EQ(secondary->finish(false).value_or(0), 8192.0 / 16000.0);
}

TEST_F(StreamingAudioCaptureTests, StopBeforeStartEndsNothingAndOnlyLogs) {
    auto capture = make(AudioFormat::float32(16000, 1));
    capture->stop();
    capture->stop();
    EXPECT_EQ(engineLog->removeTapCalls, 0);
    EXPECT_TRUE(logs.contains("audio", "stopping mic capture"));
}

struct RouteCase {
    std::string name;
    std::optional<std::string> preferred;
    std::vector<std::string> routed;
    std::string line;
};

class PreferredRouting : public StreamingAudioCaptureTests,
                         public ::testing::WithParamInterface<RouteCase> {};

TEST_P(PreferredRouting, RoutesOnlyToAConnectedNonDefaultSource) {
    preferred.setDeviceUID(GetParam().preferred);
    auto capture = make(AudioFormat::float32(16000, 1));
    (void)capture->start();
    capture->stop();
    EXPECT_EQ(engineLog->routed, GetParam().routed);
    EXPECT_TRUE(logs.contains("audio", GetParam().line)) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreferredRouting,
    ::testing::Values(
        RouteCase{"NoneSet",
                  std::nullopt,
                  {},
                  "no preferred microphone set; using the system default input"},
        RouteCase{"NotConnected",
                  "gone",
                  {},
                  "preferred microphone is not connected; falling back to the system default "
                  "input"},
        RouteCase{"AlreadyDefault",
                  "mic",
                  {},
                  "preferred microphone is the system default; leaving routing alone"},
        RouteCase{"OutputOnlyIsRefused",
                  "speakers.monitor",
                  {},
                  "could not route to preferred microphone: output-only device"},
        RouteCase{"Routed", "usb", {"usb"}, "routed capture to preferred microphone 3"}),
    [](const auto& testCase) { return testCase.param.name; });

// Through the private PulseAudio server: played speech comes back as buffers with levels, and
// the writer makes a 16 kHz mono AAC take of the played length.
TEST(StreamingAudioCapturePulseTests, TakeOfPlayedSpeechIsMeteredAndWritten) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const auto folder = testsupport::SpeechFixtures::scratchFolder("capture-pulse");
    constexpr double kSeconds = 3.0;
    const auto raw =
        server->makeSpeech("The quick brown fox jumps over the lazy dog.", kSeconds, folder);
    const auto playedFrames = static_cast<std::uint64_t>(kSeconds * server->rate());

    LiveAudioLevel levels(32);
    PreferredAudioInput preferred;
    auto tap = std::make_shared<LiveAudioTap>();
    tap->begin(folder / "take.m4a");
    StreamingAudioCapture capture(tap, nullptr, nullptr, &levels, &preferred);
    Stream<PCMBuffer> stream = capture.start();
    testsupport::PulseFeeder feeder(server->fifo(), raw);

    // Stops the capture if the audio never arrives, so a broken server fails instead of hanging.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        if (!finished.wait_for(guard, std::chrono::seconds(20), [&] { return done; })) {
            capture.stop();
        }
    });

    std::uint64_t frames = 0;
    float loudest = 0;
    std::uint32_t channels = 0;
    runBlocking([&]() -> Task<void> {
        while (auto buffer = co_await stream.next()) {
            frames += buffer->frameLength();
            channels = buffer->format().channelCount;
            for (float s : buffer->floatChannel(0).first(buffer->frameLength())) {
                loudest = std::max(loudest, std::abs(s));
            }
            // The engine holds back a partial last buffer until stop hands it over.
            if (frames + StreamingAudioCapture::kTapFrames > playedFrames) {
                capture.stop();
            }
        }
    }());
    {
        std::lock_guard guard(lock);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    EXPECT_TRUE(feeder.wait());

    EXPECT_NEAR(static_cast<double>(frames) / server->rate(), kSeconds, 0.1);
    EXPECT_EQ(channels, static_cast<std::uint32_t>(server->channels()));
    EXPECT_GT(loudest, 0.05F);
    EXPECT_TRUE(capture.voiceMeter().hasPresence());
    EXPECT_GT(capture.signal().overallPeak(), 0.01F);
    EXPECT_TRUE(capture.signal().logSummary());

    const auto seconds = tap->finish(false);
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, kSeconds, 0.1);
    const auto probe = testsupport::AudioFileProbe::read(folder / "take.m4a");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->codec, "aac");
    EXPECT_EQ(probe->sampleRate, 16000);
    EXPECT_EQ(probe->channels, 1);
    EXPECT_NEAR(probe->decodedSeconds, kSeconds, 0.1);
    EXPECT_NEAR(probe->containerSeconds, kSeconds, 0.1);
    EXPECT_GT(probe->rms, 0.01);
}

TEST(StreamingAudioCapturePulseTests, NoServerFailsStartWithAReadableReason) {
    const auto folder = testsupport::SpeechFixtures::scratchFolder("capture-noserver");
    const testsupport::ScopedEnvironment environment(
        {{"PULSE_SERVER", "unix:" + (folder / "nothing").string()}});
    LiveAudioLevel levels(32);
    PreferredAudioInput preferred;
    StreamingAudioCapture capture(nullptr, nullptr, nullptr, &levels, &preferred);
    EXPECT_THROW((void)capture.start(), OrluneError);
    capture.stop();
    EXPECT_TRUE(PulseAudioEngine::unavailableReason().has_value());
}

} // namespace
} // namespace orlune
