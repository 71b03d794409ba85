#include "Core/Audio/LiveAudioLevel.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneSpeech/Capture/CaptureSignalMonitor.hpp"
#include "OrluneSpeech/Capture/VoiceActivityMeter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orlune {
namespace {

struct GateCase {
    std::string name;
    std::vector<float> levels;
    bool presence;
    std::string gated; // what "hello" becomes
};

class PresenceGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(PresenceGate, NeedsTwoLoudBuffersInARow) {
    LiveAudioLevel history(32);
    VoiceActivityMeter meter(history);
    for (float level : GetParam().levels) {
        meter.meter(level);
    }
    EXPECT_EQ(meter.hasPresence(), GetParam().presence);
    EXPECT_EQ(meter.gatedTranscript("hello"), GetParam().gated);
    EXPECT_EQ(history.ingestedCount(), GetParam().levels.size());
    EXPECT_EQ(history.snapshot(), GetParam().levels);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresenceGate,
    ::testing::Values(GateCase{"AllBelowThreshold", {0.0019F, 0.0019F, 0.0019F}, false, ""},
                      GateCase{"InterruptedRun", {0.002F, 0.0F, 0.002F}, false, ""},
                      GateCase{"TwoAtThreshold", {0.002F, 0.002F}, true, "hello"},
                      GateCase{
                          "LatchesThroughSilence", {0.5F, 0.5F, 0.0F, 0.0F, 0.0F}, true, "hello"},
                      GateCase{"NothingMeteredKeepsText", {}, false, "hello"}),
    [](const auto& testCase) { return testCase.param.name; });

std::vector<std::string> audioMessages(const LogCapture& logs) {
    std::vector<std::string> messages;
    for (const auto& record : logs.records("audio")) {
        messages.push_back(record.message);
    }
    return messages;
}

TEST(CaptureSignalMonitorTests, SummaryWithoutBuffersReportsADeadMicrophone) {
    LogCapture logs;
    CaptureSignalMonitor monitor;
    EXPECT_FALSE(monitor.logSummary());
    EXPECT_EQ(audioMessages(logs),
              std::vector<std::string>{"microphone delivered no audio for the whole capture"});
    const auto records = logs.records("audio");
    EXPECT_EQ(records.front().level, LogLevel::error);
}

TEST(CaptureSignalMonitorTests, SummaryGivesTheOverallPeakAndBufferCount) {
    LogCapture logs;
    CaptureSignalMonitor monitor;
    for (float level : {0.01F, 0.25F, 0.125F}) {
        monitor.observe(level);
    }
    EXPECT_TRUE(monitor.logSummary());
    EXPECT_EQ(audioMessages(logs), std::vector<std::string>{"capture peak 0.2500 over 3 buffers"});
}

struct WindowCase {
    std::string name;
    int buffers;
    float level;
    std::vector<std::string> messages;
};

class PeakWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(PeakWindow, LogsEveryHundredthBuffer) {
    LogCapture logs;
    CaptureSignalMonitor monitor;
    for (int i = 0; i < GetParam().buffers; ++i) {
        monitor.observe(GetParam().level);
    }
    EXPECT_EQ(audioMessages(logs), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PeakWindow,
    ::testing::Values(
        WindowCase{"NinetyNineBuffersLogNothing", 99, 0.0F, {}},
        WindowCase{"SilentHundredthWarns",
                   100,
                   0.0F,
                   {"mic peak 0.0000", "mic is delivering near-silence — check the input device"}},
        WindowCase{"ThresholdIsNotNearSilence", 100, 0.0005F, {"mic peak 0.0005"}},
        WindowCase{"WindowResetsAfterTheLine", 200, 0.3F, {"mic peak 0.3000", "mic peak 0.3000"}}),
    [](const auto& testCase) { return testCase.param.name; });

} // namespace
} // namespace orlune
