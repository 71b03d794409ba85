/*
 * Runs the capture engine against a real sound server looked up through the environment. SetUp
 * finds the server and checks it before each test, which is why the test bodies use the optional
 * without testing it again. One test reads the source list and chooses an input; the other plays a
 * recording into the server's fifo and stops the engine from inside its own tap callback.
 */
#include "OrluneSpeech/Audio/AudioEngineError.hpp"
#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace orlune {
namespace {

using namespace std::chrono_literals;

class PulseAudioEngineTests : public ::testing::Test {
protected:
    void SetUp() override {
        server = testsupport::PulseTestServer::fromEnvironment();
        ORLUNE_REQUIRE_PULSE(server);
    }
    std::optional<testsupport::PulseTestServer> server;
    PulseAudioEngine engine;
};

TEST_F(PulseAudioEngineTests, ListsMicrophonesAndMonitorsAndRefusesMonitors) {
    const auto sources = engine.sources();
    const auto find = [&](const std::string& name) {
        return std::find_if(sources.begin(), sources.end(),
                            [&](const AudioSourceInfo& s) { return s.name == name; });
    };
    ASSERT_NE(find(server->source()), sources.end());
    EXPECT_FALSE(find(server->source())->isMonitor);
    const auto monitor = std::find_if(sources.begin(), sources.end(),
                                      [](const AudioSourceInfo& s) { return s.isMonitor; });
    ASSERT_NE(monitor, sources.end());
    EXPECT_EQ(engine.defaultSourceName(), server->source());

    // Both refusals come before the valid choice, so the format read below also shows that a
    // failed setInputDevice leaves the engine usable.
    EXPECT_THROW(engine.setInputDevice(monitor->name), AudioEngineError);
    EXPECT_THROW(engine.setInputDevice("no-such-source"), AudioEngineError);
    EXPECT_NO_THROW(engine.setInputDevice(server->source()));
    EXPECT_EQ(engine.inputFormat(),
              AudioFormat::float32(server->rate(), static_cast<std::uint32_t>(server->channels())));
    EXPECT_FALSE(PulseAudioEngine::unavailableReason());
}

TEST_F(PulseAudioEngineTests, StopFromInsideTheTapEndsTheTakeSafely) {
    const auto folder = testsupport::SpeechFixtures::scratchFolder("engine-stop");
    const auto raw = server->makeSpeech("stop", 1.0, folder);
    // Atomic because the tap may count on a thread of the engine while the loop below polls from
    // the test thread.
    std::atomic<int> buffers = 0;
    engine.installTap(4096, engine.inputFormat(), [&](const PCMBuffer& buffer) {
        EXPECT_EQ(buffer.frameLength(), 4096U);
        if (++buffers == 2) {
            // A stop that waited for the running callback to return would hang here, since this is
            // that callback.
            engine.stop();
        }
    });
    engine.start();
    testsupport::PulseFeeder feeder(server->fifo(), raw);
    // Gives up after 100 rounds of 50 ms, about 5 seconds, and leaves as soon as the second buffer
    // is counted.
    for (int i = 0; i < 100 && buffers < 2; ++i) {
        std::this_thread::sleep_for(50ms); // waits for the real server, not a timing rule
    }
    EXPECT_EQ(buffers, 2);
    // A second stop on a stopped engine must do no harm, and it also ends the capture if the loop
    // above timed out. The tap goes next, while the counter it refers to still exists.
    engine.stop();
    engine.removeTap();
    feeder.wait();
}

} // namespace
} // namespace orlune
