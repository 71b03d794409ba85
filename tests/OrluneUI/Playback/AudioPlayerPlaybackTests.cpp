// The inline player's model with the real player on the private sound server: each state and
// the texts the player shows. The ticker runs in virtual time; the sound in real time.

#include "Core/Async/ManualExecutor.hpp"
#include "OrluneSpeech/Audio/PulseAudioPlayback.hpp"
#include "OrluneUI/Content/Audio/AudioPlayerModel.hpp"
#include "OrluneUI/Content/Audio/AudioTime.hpp"
#include "tests/Support/Audio/MonitorRecorder.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace orlune {
namespace {

using namespace std::chrono_literals;

class AudioPlayerPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = testsupport::PulseTestServer::fromEnvironment();
        ORLUNE_REQUIRE_PULSE(server);
        take = folder.path() / "5D1F0C7E-2B9A-4C63-8E57-3A0B9D4C2E11.m4a";
        testsupport::writeChirpTake(take, 2.0);
    }
    void TearDown() override {
        models.clear();
        executor.runUntilIdle();
    }

    std::shared_ptr<AudioPlayerModel> make(const std::filesystem::path& file, double duration) {
        auto model = AudioPlayerModel::make(file, duration, PulseAudioPlayback::shared(), executor);
        models.push_back(model);
        return model;
    }

    // Real time passes for the sound; each round moves the virtual clock by one tick, so the
    // model's ticker copies the player's place as it would in the application.
    bool tickUntil(const std::function<bool()>& condition, std::chrono::seconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
            executor.advanceBy(AudioPlayerModel::kTick);
        }
        return true;
    }

    std::optional<testsupport::PulseTestServer> server;
    testsupport::TempDirectory folder{"orlune-player"};
    std::filesystem::path take;
    ManualExecutor executor;
    std::vector<std::shared_ptr<AudioPlayerModel>> models;
};

TEST_F(AudioPlayerPlaybackTest, PlaysTicksAndRewindsAtTheEnd) {
    const auto model = make(take, 0);
    EXPECT_EQ(model->remainingText(), "-0:00") << "no length known before the file is loaded";
    testsupport::MonitorRecorder monitor;
    model->play();
    EXPECT_TRUE(model->isPlaying());
    EXPECT_NEAR(model->duration(), 2.0, 0.1) << "the file's own length";
    EXPECT_EQ(model->remainingText(), "-0:02");
    ASSERT_TRUE(tickUntil([&] { return model->currentTime() > 0.5; }));
    EXPECT_TRUE(model->isPlaying());
    EXPECT_EQ(model->elapsedText(), model->currentTime() < 1.5 ? "0:01" : "0:02");
    ASSERT_TRUE(tickUntil([&] { return !model->isPlaying(); })) << "the end of playback came";
    EXPECT_EQ(model->currentTime(), 0);
    EXPECT_EQ(model->remainingText(), "-0:02");
    EXPECT_FALSE(model->isTicking());
    EXPECT_TRUE(model->sessionClaimed());
    EXPECT_EQ(model->unavailableReason(), std::nullopt);
    EXPECT_GT(testsupport::rms(monitor.stop()), 0.05) << "it was heard";
}

TEST_F(AudioPlayerPlaybackTest, PauseHoldsAndPlayGoesOn) {
    const auto model = make(take, 2.0);
    model->play();
    ASSERT_TRUE(tickUntil([&] { return model->currentTime() > 0.3; }));
    model->pause();
    const double held = model->currentTime();
    EXPECT_FALSE(model->isPlaying());
    EXPECT_GT(held, 0.3);
    EXPECT_EQ(model->remainingText(), "-" + AudioTime::format(model->duration() - held));
    executor.advanceBy(1s);
    std::this_thread::sleep_for(300ms); // real time passes; the held place must not move
    EXPECT_EQ(model->currentTime(), held);
    model->play();
    ASSERT_TRUE(tickUntil([&] { return model->currentTime() > held + 0.2; }));
    model->stop();
    EXPECT_EQ(model->currentTime(), 0);
    EXPECT_FALSE(model->sessionClaimed());
}

TEST_F(AudioPlayerPlaybackTest, ASeekWhilePausedMovesThePlaceAndPlayingStartsThere) {
    const auto model = make(take, 0);
    model->seek(0.5);
    EXPECT_FALSE(model->isPlaying()) << "nothing starts playing";
    EXPECT_NEAR(model->currentTime(), model->duration() / 2, 1e-9);
    EXPECT_EQ(model->elapsedText(), "0:01");
    EXPECT_EQ(model->remainingText(), "-0:01");
    model->play();
    ASSERT_TRUE(tickUntil([&] { return model->currentTime() > model->duration() / 2 + 0.2; }));
    model->seek(0);
    EXPECT_TRUE(model->isPlaying()) << "playing goes on from the new place";
    EXPECT_LT(model->currentTime(), 0.2);
    ASSERT_TRUE(tickUntil([&] { return model->currentTime() > 0.2; }));
    model->stop();
}

TEST_F(AudioPlayerPlaybackTest, MissingAndDamagedFilesChangeNothingSilently) {
    const std::filesystem::path damaged = folder.path() / "damaged.m4a";
    {
        std::ifstream in(take, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    for (const auto& file : {folder.path() / "missing.m4a", damaged}) {
        const auto model = make(file, 85);
        model->play();
        model->seek(0.5);
        EXPECT_FALSE(model->isPlaying()) << file;
        EXPECT_FALSE(model->hasPlayer()) << file;
        EXPECT_EQ(model->currentTime(), 0) << file;
        EXPECT_EQ(model->remainingText(), "-1:25") << file;
        EXPECT_EQ(model->unavailableReason(), std::nullopt) << file;
        EXPECT_FALSE(model->sessionClaimed()) << file;
    }
}

TEST(AudioPlayerWithoutASoundServer, SaysWhyAndStaysAtRest) {
    testsupport::TempDirectory folder{"orlune-player"};
    const testsupport::ScopedEnvironment noServer(
        {{"PULSE_SERVER", "unix:" + (folder.path() / "no-server").string()}});
    ManualExecutor executor;
    const auto model = AudioPlayerModel::make(folder.path() / "take.m4a", 85,
                                              PulseAudioPlayback::shared(), executor);
    model->play();
    EXPECT_FALSE(model->isPlaying());
    EXPECT_EQ(model->remainingText(), "-1:25");
    ASSERT_TRUE(model->unavailableReason().has_value());
    EXPECT_EQ(model->unavailableReason()->rfind("The sound server isn’t running (", 0), 0u)
        << *model->unavailableReason();
}

} // namespace
} // namespace orlune
