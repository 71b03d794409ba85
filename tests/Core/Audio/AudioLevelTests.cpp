#include "Core/Audio/AcousticPresenceGate.hpp"
#include "Core/Audio/AudioLevelMeter.hpp"
#include "Core/Audio/LiveAudioLevel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;

TEST(AudioLevelMeter, WholeArrayLevels) {
    struct Case {
        std::vector<float> samples;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {{}, 0.0F},
        {{0.5F, -0.5F}, 0.5F},
        {{3.0F}, 1.0F},
        {{nan, 0.2F}, 0.0F},
        {{std::numeric_limits<float>::max(), 1.0F}, 1.0F},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(AudioLevelMeter::rms(c.samples), c.expected) << c.samples.size();
    }
}

TEST(AudioLevelMeter, CountedSequenceDividesBySamplesRead) {
    const std::vector<float> ten(10, 0.5F);
    EXPECT_EQ(AudioLevelMeter::rms(ten, 0), 0.0F);
    EXPECT_EQ(AudioLevelMeter::rms(ten, -3), 0.0F);
    EXPECT_EQ(AudioLevelMeter::rms(std::vector<float>{}, 4), 0.0F);

    const std::vector<float> two = {0.6F, 0.8F};
    EXPECT_THAT(AudioLevelMeter::rms(two, 4), FloatNear(std::sqrt(0.5F), 1e-6F));

    // Only the first `count` samples are looked at.
    const std::vector<float> loudTail = {0.1F, 0.1F, 1.0F, 1.0F};
    EXPECT_THAT(AudioLevelMeter::rms(loudTail, 2), FloatNear(0.1F, 1e-6F));
}

TEST(AcousticPresenceGate, ConfigurationClampsOnlyAtConstruction) {
    const AcousticPresenceGate::Configuration low(-1.0F, 0);
    EXPECT_EQ(low.levelThreshold, 0.0F);
    EXPECT_EQ(low.onsetFrames, 1);

    AcousticPresenceGate::Configuration high(5.0F, 3);
    EXPECT_EQ(high.levelThreshold, 1.0F);
    EXPECT_EQ(high.onsetFrames, 3);

    high.levelThreshold = 7.0F;
    high.onsetFrames = -2;
    EXPECT_EQ(high.levelThreshold, 7.0F);
    EXPECT_EQ(high.onsetFrames, -2);
}

TEST(AcousticPresenceGate, NeedsConsecutiveFramesAndLatches) {
    AcousticPresenceGate gate({0.002F, 2});
    gate.update(0.003F);
    gate.update(0.001F);
    EXPECT_EQ(gate.consecutivePresenceFrames(), 0);
    gate.update(0.003F);
    EXPECT_FALSE(gate.hasPresence());
    gate.update(0.003F);
    EXPECT_TRUE(gate.hasPresence());
    EXPECT_EQ(gate.consecutivePresenceFrames(), 2);

    gate.update(0.0F);
    EXPECT_TRUE(gate.hasPresence());
    EXPECT_EQ(gate.consecutivePresenceFrames(), 2);
}

TEST(AcousticPresenceGate, ThresholdCountsAsSoundAndNanResets) {
    AcousticPresenceGate gate({0.25F, 2});
    gate.update(0.25F);
    EXPECT_EQ(gate.consecutivePresenceFrames(), 1);
    gate.update(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(gate.consecutivePresenceFrames(), 0);
    gate.update(0.25F);
    gate.update(0.25F);
    EXPECT_TRUE(gate.hasPresence());
}

TEST(LiveAudioLevel, KeepsTheNewestLevelsAndCountsAcrossResets) {
    LiveAudioLevel history(32);
    std::vector<float> expected;
    for (int i = 0; i < 40; ++i) {
        history.ingest(static_cast<float>(i));
        if (i >= 8) {
            expected.push_back(static_cast<float>(i));
        }
    }
    EXPECT_EQ(history.snapshot(), expected);
    EXPECT_EQ(history.ingestedCount(), 40U);

    history.reset();
    EXPECT_TRUE(history.snapshot().empty());
    EXPECT_EQ(history.ingestedCount(), 40U);

    // After a reset the ring starts over, oldest first.
    history.ingest(1.0F);
    history.ingest(2.0F);
    EXPECT_THAT(history.snapshot(), ElementsAre(1.0F, 2.0F));
    EXPECT_EQ(history.ingestedCount(), 42U);
}

TEST(LiveAudioLevel, SnapshotIntoABufferMatchesAndReusesItsStorage) {
    LiveAudioLevel history(4);
    std::vector<float> buffer{9, 9, 9, 9, 9, 9};
    history.snapshot(buffer);
    EXPECT_TRUE(buffer.empty()) << "what was in the buffer goes";
    for (const float level : {0.1F, 0.2F, 0.3F, 0.4F, 0.5F}) {
        history.ingest(level);
    }
    const float* storage = buffer.data();
    history.snapshot(buffer);
    EXPECT_EQ(buffer, history.snapshot());
    EXPECT_EQ(buffer, (std::vector<float>{0.2F, 0.3F, 0.4F, 0.5F}));
    EXPECT_EQ(buffer.data(), storage) << "a buffer with room is filled in place";
}

TEST(LiveAudioLevel, CapacityZeroKeepsOnlyTheLatest) {
    LiveAudioLevel history(0);
    EXPECT_EQ(history.capacity(), 1U);
    history.ingest(0.1F);
    history.ingest(0.2F);
    EXPECT_THAT(history.snapshot(), ElementsAre(0.2F));
}

TEST(LiveAudioLevel, SharedInstanceIsOneObjectOfCapacity32) {
    LiveAudioLevel* seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = &LiveAudioLevel::shared(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (LiveAudioLevel* instance : seen) {
        EXPECT_EQ(instance, &LiveAudioLevel::shared());
    }
    EXPECT_EQ(LiveAudioLevel::shared().capacity(), 32U);
}

TEST(LiveAudioLevel, SnapshotsDuringConcurrentIngestAreWholeRuns) {
    LiveAudioLevel history(8);
    std::thread writer([&history] {
        for (int i = 1; i <= 20000; ++i) {
            history.ingest(static_cast<float>(i));
        }
    });
    for (int round = 0; round < 2000; ++round) {
        const std::vector<float> levels = history.snapshot();
        ASSERT_LE(levels.size(), 8U);
        for (std::size_t i = 1; i < levels.size(); ++i) {
            ASSERT_EQ(levels[i], levels[i - 1] + 1.0F);
        }
    }
    writer.join();
    EXPECT_EQ(history.ingestedCount(), 20000U);
}

} // namespace
} // namespace orlune
