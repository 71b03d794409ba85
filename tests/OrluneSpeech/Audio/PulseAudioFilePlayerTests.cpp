// The file player against the private sound server: what it plays is recorded from the null
// sink's monitor and compared with the file.

#include "Core/Async/ManualExecutor.hpp"
#include "OrluneSpeech/Audio/AudioPlaybackError.hpp"
#include "OrluneSpeech/Audio/PulseAudioFilePlayer.hpp"
#include "OrluneSpeech/Files/AudioFileDecoder.hpp"
#include "tests/Support/Audio/MonitorRecorder.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/RealTimePolling.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using testsupport::pollUntil;

// What the file holds, as the player's decoder reads it (AAC changes the samples a little).
std::vector<float> decoded(const std::filesystem::path& file) {
    AudioFileDecoder decoder(file, AudioFileDecoder::Samples::float32);
    std::vector<float> all;
    std::vector<float> chunk;
    while (decoder.read(chunk)) {
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    return all;
}

std::vector<float> slice(const std::vector<float>& samples, double fromSeconds, double seconds) {
    const auto from = std::min(static_cast<std::size_t>(fromSeconds * 16000), samples.size());
    const auto count = static_cast<std::size_t>(seconds * 16000);
    return {samples.begin() + static_cast<std::ptrdiff_t>(from),
            samples.begin() + static_cast<std::ptrdiff_t>(std::min(from + count, samples.size()))};
}

class PulseAudioFilePlayerTests : public ::testing::Test {
protected:
    void SetUp() override {
        server = testsupport::PulseTestServer::fromEnvironment();
        ORLUNE_REQUIRE_PULSE(server);
        take = folder.path() / "0E3C5B8A-6A53-4F31-9C1D-2B7A6C1E9F00.m4a";
        testsupport::writeChirpTake(take, 2.0);
        samples = decoded(take);
    }

    // Waits until the monitor has `seconds` of sound: the null sink renders in bursts.
    void waitForRecorded(const testsupport::MonitorRecorder& monitor, double seconds) {
        EXPECT_TRUE(pollUntil(
            executor, [&] { return static_cast<double>(monitor.recorded()) >= seconds * 16000; }))
            << "the monitor recorded " << monitor.recorded() << " samples";
    }

    // Plays to the end while the monitor records; the finish handler's argument.
    std::optional<std::optional<std::string>> playToEnd(PulseAudioFilePlayer& player) {
        std::optional<std::optional<std::string>> finished;
        player.setFinishHandler(
            [&](const std::optional<std::string>& failure) { finished = failure; });
        player.play();
        pollUntil(executor, [&] { return finished.has_value(); });
        return finished;
    }

    std::optional<testsupport::PulseTestServer> server;
    testsupport::TempDirectory folder{"orlune-playback"};
    std::filesystem::path take;
    std::vector<float> samples;
    ManualExecutor executor;
};

TEST_F(PulseAudioFilePlayerTests, WhatComesOutOfTheSinkIsTheFile) {
    const auto player = PulseAudioFilePlayer::open(take, executor);
    EXPECT_NEAR(player->duration(), 2.0, 0.1);
    EXPECT_EQ(player->currentTime(), 0.0) << "opened paused at the start";

    testsupport::MonitorRecorder monitor;
    const auto finished = playToEnd(*player);
    waitForRecorded(monitor, 2.1);
    const std::vector<float> heard = monitor.stop();

    ASSERT_TRUE(finished.has_value()) << "the end of playback was reported";
    EXPECT_EQ(*finished, std::nullopt) << "played to its end, no failure";
    EXPECT_NEAR(player->currentTime(), player->duration(), 0.01) << "at the end until rewound";
    EXPECT_GT(testsupport::rms(heard), 0.1) << "not silence";
    // Three stretches of the sweep, each found once in what was heard, in order and as far
    // apart as in the file.
    std::vector<std::size_t> lags;
    for (const double at : {0.3, 1.0, 1.6}) {
        const auto found = testsupport::bestCorrelation(heard, slice(samples, at, 0.1));
        EXPECT_GT(found.value, 0.8) << "the stretch at " << at << " s";
        lags.push_back(found.lag);
    }
    ASSERT_EQ(lags.size(), 3u);
    EXPECT_NEAR(static_cast<double>(lags[1] - lags[0]) / 16000, 0.7, 0.02);
    EXPECT_NEAR(static_cast<double>(lags[2] - lags[1]) / 16000, 0.6, 0.02);
}

TEST_F(PulseAudioFilePlayerTests, PauseHoldsThePositionAndTheSound) {
    const auto player = PulseAudioFilePlayer::open(take, executor);
    player->play();
    ASSERT_TRUE(pollUntil(executor, [&] { return player->currentTime() > 0.4; }));
    player->pause();
    const double held = player->currentTime();
    EXPECT_LT(held, 1.5);
    testsupport::MonitorRecorder monitor;
    waitForRecorded(monitor, 0.6); // real time passes; the position must not
    EXPECT_EQ(player->currentTime(), held);
    const std::vector<float> heard = monitor.stop();
    // What the sink still had queued may come out at first; after that, silence.
    EXPECT_LT(testsupport::rms(slice(heard, 0.3, 0.15)), 0.01);

    // Playing again goes on from the held place: the sweep just after it is heard, the part
    // already played before the pause is not heard again.
    testsupport::MonitorRecorder resumed;
    player->play();
    ASSERT_TRUE(pollUntil(executor, [&] { return player->currentTime() > held + 0.4; }));
    waitForRecorded(resumed, 0.6);
    const std::vector<float> after = resumed.stop();
    EXPECT_GT(testsupport::bestCorrelation(after, slice(samples, held + 0.05, 0.1)).value, 0.8);
    EXPECT_LT(testsupport::bestCorrelation(after, slice(samples, held - 0.3, 0.1)).value, 0.5);
    player->stop();
    EXPECT_EQ(player->currentTime(), 0.0) << "stop goes back to the start";
}

TEST_F(PulseAudioFilePlayerTests, ASeekPlaysFromThereOn) {
    const auto player = PulseAudioFilePlayer::open(take, executor);
    player->setCurrentTime(1.2);
    EXPECT_NEAR(player->currentTime(), 1.2, 1e-9) << "paused, the position is the target";

    testsupport::MonitorRecorder monitor;
    const auto finished = playToEnd(*player);
    ASSERT_TRUE(finished.has_value());
    waitForRecorded(monitor, 1.0);
    const std::vector<float> heard = monitor.stop();
    // Only the last 0.8 seconds played: the sweep's later part is there, its start is not.
    EXPECT_GT(testsupport::bestCorrelation(heard, slice(samples, 1.5, 0.1)).value, 0.8);
    EXPECT_LT(testsupport::bestCorrelation(heard, slice(samples, 0.4, 0.1)).value, 0.5);

    // Sought past the end while paused: playing ends at once.
    player->setCurrentTime(99);
    EXPECT_NEAR(player->currentTime(), player->duration(), 1e-9) << "clamped to the file";
    const auto again = playToEnd(*player);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, std::nullopt);
}

TEST_F(PulseAudioFilePlayerTests, ASeekWhilePlayingIsNotOvertakenByTheOldEnd) {
    const auto player = PulseAudioFilePlayer::open(take, executor);
    int ends = 0;
    player->setFinishHandler([&](const std::optional<std::string>&) { ++ends; });
    player->setCurrentTime(1.9);
    player->play();
    // Back to the start just before the end of the file: the old end is not reported. (A
    // moment of real playing first, not a timing rule.)
    std::this_thread::sleep_for(50ms);
    player->setCurrentTime(0);
    ASSERT_TRUE(pollUntil(executor, [&] { return player->currentTime() > 0.5; }));
    EXPECT_EQ(ends, 0);
    ASSERT_TRUE(pollUntil(executor, [&] { return ends > 0; }));
    EXPECT_EQ(ends, 1);
}

TEST_F(PulseAudioFilePlayerTests, FilesThatAreNoAudioAreRefusedAsUnreadable) {
    const std::filesystem::path missing = folder.path() / "missing.m4a";
    const std::filesystem::path damaged = folder.path() / "damaged.m4a";
    {
        // The first half of a real take: the index at the end of the file is gone.
        std::ifstream in(take, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    for (const auto& file : {missing, damaged}) {
        try {
            PulseAudioFilePlayer::open(file, executor);
            ADD_FAILURE() << file << " opened";
        } catch (const AudioPlaybackError& e) {
            EXPECT_EQ(e.reason(), AudioPlaybackError::Reason::unreadableFile) << file;
            EXPECT_NE(std::string(e.what()).find(file.filename().string()), std::string::npos)
                << e.what();
        }
    }
}

TEST(PulseAudioFilePlayer, WithoutASoundServerNothingCanPlayAndItSaysWhy) {
    testsupport::TempDirectory folder{"orlune-playback"};
    const testsupport::ScopedEnvironment noServer(
        {{"PULSE_SERVER", "unix:" + (folder.path() / "no-server").string()}});
    ManualExecutor executor;
    try {
        PulseAudioFilePlayer::open(folder.path() / "any.m4a", executor);
        FAIL() << "opened without a server";
    } catch (const AudioPlaybackError& e) {
        EXPECT_EQ(e.reason(), AudioPlaybackError::Reason::soundServerUnavailable);
        EXPECT_EQ(std::string(e.what()).rfind("The sound server isn’t running (", 0), 0u)
            << e.what();
    }
}

} // namespace
} // namespace orlune
