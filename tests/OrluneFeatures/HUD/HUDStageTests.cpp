#include "OrluneFeatures/HUD/HUDLingerPolicy.hpp"
#include "OrluneFeatures/HUD/HotKeyHUDStage.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using K = HotKeyHUDStage::Kind;
using O = AutomaticInsertionOutcome;
using P = RecordingPhase;

HotKeyHUDStage stageOf(const P& phase, O outcome = O::idle, bool online = false) {
    return HotKeyHUDStage::forTake(phase, outcome, std::nullopt, online);
}

TEST(HUDStageTests, StageOfATakeByPhaseAndOutcome) {
    struct Case {
        P phase;
        O outcome;
        bool online;
        HotKeyHUDStage expected;
    };
    const Case cases[] = {
        {P::idle(), O::inserted, false, HotKeyHUDStage(K::idle)},
        {P::listening(), O::idle, false, HotKeyHUDStage(K::listening)},
        {P::listening(), O::idle, true, HotKeyHUDStage(K::recordingAudio)},
        {P::paused(), O::idle, true, HotKeyHUDStage(K::paused)},
        {P::transcribing(), O::idle, false, HotKeyHUDStage(K::transcribing)},
        {P::finalizing(), O::idle, false, HotKeyHUDStage(K::polishing)},
        {P::done(), O::idle, false, HotKeyHUDStage(K::inserting)}, // not idle
        {P::done(), O::inserting, false, HotKeyHUDStage(K::inserting)},
        {P::done(), O::inserted, false, HotKeyHUDStage(K::inserted)},
        {P::done(), O::pasteSent, false, HotKeyHUDStage(K::pasteSent)},
        {P::done(), O::copiedNeedsAccessibility, false, HotKeyHUDStage(K::needsAccessibility)},
        {P::done(), O::copiedTargetUnavailable, false, HotKeyHUDStage(K::copied)},
        {P::done(), O::empty, false, HotKeyHUDStage(K::empty)},
        {P::failed(OrluneError::noSpeechDetected()), O::idle, false,
         HotKeyHUDStage::failed("Dictation failed", "Nothing was inserted.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase.description());
        EXPECT_EQ(stageOf(c.phase, c.outcome, c.online), c.expected);
    }
    // A presentation wins whatever the phase.
    const RecordingFailurePresentation presentation{"Microphone access is off", "Turn it on.",
                                                    true};
    EXPECT_EQ(HotKeyHUDStage::forTake(P::listening(), O::idle, presentation, false),
              HotKeyHUDStage::failed("Microphone access is off", "Turn it on."));
    EXPECT_NE(HotKeyHUDStage::failed("a", "b"), HotKeyHUDStage::failed("a", "c"));
}

TEST(HUDStageTests, Titles) {
    struct Case {
        HotKeyHUDStage stage;
        std::string withName;
        std::string without;
    };
    const Case cases[] = {
        {HotKeyHUDStage(K::idle), "Ready", "Ready"},
        {HotKeyHUDStage(K::listening), "Dictating into Notes", "Listening\u2026"},
        {HotKeyHUDStage(K::recordingAudio), "Recording for Notes", "Recording audio"},
        {HotKeyHUDStage(K::paused), "Paused - your words are safe", "Paused - your words are safe"},
        {HotKeyHUDStage(K::transcribing), "Transcribing\u2026", "Transcribing\u2026"},
        {HotKeyHUDStage(K::polishing), "Polishing\u2026", "Polishing\u2026"},
        {HotKeyHUDStage(K::inserting), "Inserting into Notes\u2026", "Inserting\u2026"},
        {HotKeyHUDStage(K::inserted), "Inserted into Notes", "Inserted"},
        // A sent paste is not a confirmed one.
        {HotKeyHUDStage(K::pasteSent), "Paste sent", "Paste sent"},
        {HotKeyHUDStage(K::copied), "Copied - press Ctrl+V", "Copied - press Ctrl+V"},
        {HotKeyHUDStage(K::needsAccessibility), "Copied. Paste it with Ctrl+V",
         "Copied. Paste it with Ctrl+V"},
        {HotKeyHUDStage(K::empty), "No speech detected", "No speech detected"},
        {HotKeyHUDStage::failed("Couldn't save", "x"), "Couldn't save", "Couldn't save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.without);
        EXPECT_EQ(c.stage.title(std::string("Notes")), c.withName);
        EXPECT_EQ(c.stage.title(std::nullopt), c.without);
    }
    // An empty name is still a name.
    EXPECT_EQ(HotKeyHUDStage(K::listening).title(std::string()), "Dictating into ");
}

TEST(HUDStageTests, Classification) {
    const K all[] = {K::failed,   K::idle,         K::listening, K::recordingAudio,
                     K::paused,   K::transcribing, K::polishing, K::inserting,
                     K::inserted, K::pasteSent,    K::copied,    K::needsAccessibility,
                     K::empty};
    for (const K kind : all) {
        const HotKeyHUDStage stage =
            kind == K::failed ? HotKeyHUDStage::failed("t", "m") : HotKeyHUDStage(kind);
        const int classes = int(stage.isCapturing()) + int(stage.isProcessing()) +
                            int(stage.isDelivered()) + int(stage.isFailure());
        EXPECT_EQ(classes, kind == K::idle ? 0 : 1) << static_cast<int>(kind);
    }
    EXPECT_TRUE(HotKeyHUDStage(K::recordingAudio).isCapturing());
    EXPECT_TRUE(HotKeyHUDStage(K::paused).isCapturing());
    EXPECT_TRUE(HotKeyHUDStage(K::inserting).isProcessing());
    EXPECT_TRUE(HotKeyHUDStage(K::needsAccessibility).isDelivered());
    EXPECT_TRUE(HotKeyHUDStage(K::copied).isDelivered());
    EXPECT_TRUE(HotKeyHUDStage(K::empty).isFailure());
}

TEST(HUDStageTests, ElapsedText) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},     {9.99, "0:09"}, {65.9, "1:05"}, {600, "10:00"},
        {3600, "60:00"}, {-5, "0:00"},   {-0.5, "0:00"}, {5999.9, "99:59"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(HotKeyHUDStage::elapsedText(seconds), text) << seconds;
    }
}

TEST(HUDLingerPolicyTests, DelayByState) {
    const HUDLingerPolicy policy = HUDLingerPolicy::hud();
    EXPECT_EQ(policy,
              (HUDLingerPolicy{Duration::seconds(6), Duration::seconds(3), Duration::seconds(4)}));
    struct Case {
        HUDLingerState state;
        std::optional<Duration> delay;
    };
    const Case cases[] = {
        {{}, Duration::seconds(6)},
        {{.hasVisited = true}, Duration::seconds(3)},
        {{.isFailure = true}, Duration::seconds(4)},
        {{.hasVisited = true, .isFailure = true}, Duration::seconds(4)}, // failure first
        {{.isHovering = true, .isFailure = true}, std::nullopt},
        {{.isBusy = true}, std::nullopt},
        {{.isHovering = true, .hasVisited = true}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(policy.delay(c.state), c.delay);
    }
}

} // namespace
} // namespace orlune
