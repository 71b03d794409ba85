#include "OrluneFeatures/HUD/HUDPillContent.hpp"
#include "OrluneFeatures/HUD/HUDRewriteInstruction.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using K = HotKeyHUDStage::Kind;
using Orb = HUDPillContent::Orb;
using W = HUDPillContent::Waveform;
using T = HUDPillContent::Trailing;

const Date kStart = Date::fromSecondsSinceReferenceDate(5000);

HotKeyHUDContent contentOf(HotKeyHUDStage stage) {
    HotKeyHUDContent content;
    content.stage = std::move(stage);
    content.target = "Text Editor";
    content.detail = "USB microphone";
    content.finishHint = "\u2303\u21E7Space again";
    return content;
}

TEST(HUDPillContentTests, ItemsPerStage) {
    struct Case {
        HotKeyHUDStage stage;
        int phase;
        Orb orb;
        W waveform;
        double opacity;
        T trailing;
        bool ticks;
    };
    const Case cases[] = {
        {HotKeyHUDStage(K::idle), 0, Orb::microphone, W::none, 1, T::none, false},
        {HotKeyHUDStage(K::listening), 0, Orb::microphone, W::live, 1, T::finishButton, true},
        {HotKeyHUDStage(K::recordingAudio), 0, Orb::microphone, W::live, 1, T::finishButton, true},
        {HotKeyHUDStage(K::paused), 1, Orb::pause, W::live, 0.35, T::finishButton, true},
        {HotKeyHUDStage(K::transcribing), 2, Orb::processing, W::processing, 1, T::escapeHint,
         false},
        {HotKeyHUDStage(K::polishing), 2, Orb::processing, W::processing, 1, T::escapeHint, false},
        {HotKeyHUDStage(K::inserting), 2, Orb::processing, W::processing, 1, T::escapeHint, false},
        {HotKeyHUDStage(K::inserted), 3, Orb::success, W::none, 1, T::none, false},
        // Only a confirmed insertion is drawn as one.
        {HotKeyHUDStage(K::pasteSent), 3, Orb::pasteSent, W::none, 1, T::none, false},
        {HotKeyHUDStage(K::copied), 3, Orb::success, W::none, 1, T::none, false},
        {HotKeyHUDStage(K::needsAccessibility), 3, Orb::success, W::none, 1, T::none, false},
        {HotKeyHUDStage(K::empty), 4, Orb::failure, W::none, 1, T::none, false},
        {HotKeyHUDStage::failed("Dictation failed", "No microphone"), 4, Orb::failure, W::none, 1,
         T::none, false},
    };
    for (const Case& c : cases) {
        const HUDPillContent pill = HUDPillContent::make(
            contentOf(c.stage), kStart, Date::fromSecondsSinceReferenceDate(5125.9));
        SCOPED_TRACE(pill.headline);
        EXPECT_EQ(pill.phase, c.phase);
        EXPECT_EQ(pill.orb, c.orb);
        EXPECT_EQ(pill.waveform, c.waveform);
        EXPECT_EQ(pill.waveformOpacity, c.opacity);
        EXPECT_EQ(pill.trailing, c.trailing);
        EXPECT_EQ(pill.ticks, c.ticks);
        EXPECT_EQ(pill.headline, c.stage.title(std::string("Text Editor")));
        EXPECT_EQ(pill.secondLine, c.ticks ? "2:05 \u00B7 USB microphone" : "USB microphone");
        const std::string hint = c.trailing == T::finishButton
                                     ? "\u2303\u21E7Space again \u00B7 Esc discards"
                                     : (c.trailing == T::escapeHint ? "Esc discards" : "");
        EXPECT_EQ(pill.hintLine, hint);
    }
}

TEST(HUDPillContentTests, SecondLineAndHintEdges) {
    HotKeyHUDContent content = contentOf(HotKeyHUDStage(K::listening));
    // No start: the detail alone, no separator.
    EXPECT_EQ(HUDPillContent::make(content, std::nullopt, kStart).secondLine, "USB microphone");
    // A start in the future reads 0:00.
    EXPECT_EQ(
        HUDPillContent::make(content, kStart, Date::fromSecondsSinceReferenceDate(4000)).secondLine,
        "0:00 \u00B7 USB microphone");
    content.finishHint.reset();
    const HUDPillContent pill = HUDPillContent::make(content, kStart, kStart);
    EXPECT_EQ(pill.hintLine, "Finish \u00B7 Esc discards");
    EXPECT_EQ(pill.finishToolTip, "Finish, or press Esc to discard");
    EXPECT_STREQ(HUDPillContent::kFinishLabel, "Finish and paste");
}

TEST(HUDPillContentTests, AKeptRecordingShowsTheMessageWholeWithItsTwoActions) {
    HotKeyHUDContent content = contentOf(HotKeyHUDStage(K::failed));
    content.detail = std::string(300, 'm');
    HUDPillContent pill = HUDPillContent::make(content, kStart, kStart);
    EXPECT_EQ(pill.trailing, T::none);
    EXPECT_FALSE(pill.wrapsSecondLine);

    content.keptUploadOffered = true;
    pill = HUDPillContent::make(content, kStart, kStart);
    EXPECT_EQ(pill.trailing, T::keptUpload);
    EXPECT_TRUE(pill.wrapsSecondLine);
    EXPECT_EQ(pill.secondLine, content.detail);
    EXPECT_FALSE(pill.keptUploadBusy);

    content.keptUploadSending = true;
    pill = HUDPillContent::make(content, kStart, kStart);
    EXPECT_EQ(pill.trailing, T::keptUpload);
    EXPECT_TRUE(pill.keptUploadBusy);
    EXPECT_EQ(pill.headline, "Sending again\u2026");
}

TEST(HUDRewriteInstructionTests, CutAndSendable) {
    const std::string six(600, 'a');
    EXPECT_EQ(HUDRewriteInstruction::limited(six), std::string(500, 'a'));
    const std::string five(500, 'b');
    EXPECT_EQ(HUDRewriteInstruction::limited(five), five);
    // Characters, not bytes: 501 flags cut to 500, each kept whole.
    std::string flags;
    for (int i = 0; i < 501; ++i) {
        flags += "\U0001F1EB\U0001F1F7";
    }
    const std::string cut = HUDRewriteInstruction::limited(flags);
    EXPECT_EQ(cut.size(), flags.size() - 8);

    struct Case {
        std::string text;
        bool sendable;
    };
    const Case cases[] = {
        {"", false},
        {"  \n\t ", false},
        {"  make it shorter  ", true},
        {std::string(500, 'x'), true},
        {std::string(501, 'x'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HUDRewriteInstruction::isSendable(c.text), c.sendable) << c.text.size();
    }
}

} // namespace
} // namespace orlune
