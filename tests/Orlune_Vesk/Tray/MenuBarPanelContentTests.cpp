// The tray panel's rules, as values: the pill and the record button per phase and permission
// (first rule that applies wins), the subtitle, the message area's sections under their
// conditions, the result actions and the scroll height.

#include "Orlune_Vesk/Tray/MenuBarPanelContent.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using Phase = RecordingPhase::Kind;
using Tint = MenuBarPanelContent::Tint;
using P = DictationPermission;

MenuBarPanelInputs inputs(P permission, std::optional<Phase> phase, bool online = false) {
    MenuBarPanelInputs in;
    in.permission = permission;
    in.phase = phase;
    in.usesOnlineSpeech = online;
    in.isBusy = phase == Phase::listening || phase == Phase::paused ||
                phase == Phase::transcribing || phase == Phase::finalizing;
    in.shortcutHint = "the hint";
    return in;
}

TEST(MenuBarPanelContent, ThePillTakesTheFirstRuleThatApplies) {
    struct Case {
        P permission;
        std::optional<Phase> phase;
        std::string text;
        Tint dot;
        Tint label;
    };
    const std::vector<Case> cases{
        {P::authorized, std::nullopt, "Ready", Tint::accent, Tint::accent},
        {P::undetermined, std::nullopt, "Ready", Tint::accent, Tint::accent},
        {P::microphoneDenied, std::nullopt, "Needs access", Tint::danger, Tint::warning},
        // Denied wins over every phase; the dot is the danger colour either way.
        {P::speechDenied, Phase::listening, "Needs access", Tint::danger, Tint::warning},
        {P::microphoneDenied, Phase::transcribing, "Needs access", Tint::danger, Tint::warning},
        {P::authorized, Phase::transcribing, "Transcribing", Tint::accent, Tint::accent},
        {P::authorized, Phase::finalizing, "Polishing", Tint::accent, Tint::accent},
        {P::authorized, Phase::listening, "Listening", Tint::danger, Tint::accent},
        {P::undetermined, Phase::listening, "Listening", Tint::danger, Tint::accent},
        // Paused is busy but not listening.
        {P::authorized, Phase::paused, "Listening", Tint::accent, Tint::accent},
        {P::authorized, Phase::idle, "Ready", Tint::accent, Tint::accent},
        {P::authorized, Phase::done, "Ready", Tint::accent, Tint::accent},
        {P::authorized, Phase::failed, "Ready", Tint::accent, Tint::accent},
    };
    for (const Case& c : cases) {
        const auto pill = MenuBarPanelContent::make(inputs(c.permission, c.phase)).pill;
        SCOPED_TRACE(c.text + " for phase " +
                     (c.phase ? std::to_string(static_cast<int>(*c.phase)) : "none"));
        EXPECT_EQ(pill.text, c.text);
        EXPECT_EQ(pill.dot, c.dot);
        EXPECT_EQ(pill.label, c.label);
    }
}

TEST(MenuBarPanelContent, TheRecordButtonFollowsPhaseAndPermission) {
    struct Case {
        P permission;
        std::optional<Phase> phase;
        bool online;
        std::string symbol;
        std::string title;
        bool enabled;
        std::string label;
        std::string hint;
        bool live;
    };
    const std::string dictate = "Dictate, then copy";
    const std::string micHint = "Start the sound server or connect a microphone first.";
    const std::string speechHint = "Enable the required permission in the system settings first.";
    const std::vector<Case> cases{
        {P::authorized, std::nullopt, false, "mic.fill", dictate, true, dictate, "", false},
        {P::undetermined, std::nullopt, false, "mic.fill", dictate, true, dictate, "", false},
        {P::microphoneDenied, std::nullopt, false, "mic.fill", "Microphone access required", false,
         dictate, micHint, false},
        {P::speechDenied, std::nullopt, false, "mic.fill", "Speech access required", false, dictate,
         speechHint, false},
        {P::authorized, Phase::listening, false, "stop.fill", "Listening\u2026", true,
         "Stop dictation", "", true},
        {P::authorized, Phase::listening, true, "stop.fill", "Recording \u00B7 Finish to upload",
         true, "Stop dictation", "", true},
        // A paused take stays reachable: the button finishes it.
        {P::authorized, Phase::paused, false, "mic.fill", dictate, true, dictate, "", false},
        {P::authorized, Phase::transcribing, true, "mic.fill",
         "Uploading \u00B7 transcribing audio\u2026", false, dictate, "", false},
        {P::authorized, Phase::finalizing, false, "mic.fill", "Polishing\u2026", false, dictate, "",
         false},
        {P::authorized, Phase::idle, false, "mic.fill", dictate, true, dictate, "", false},
        {P::authorized, Phase::done, false, "mic.fill", dictate, true, dictate, "", false},
        {P::authorized, Phase::failed, false, "mic.fill", dictate, true, dictate, "", false},
        // The permission's title wins even over a live take, which can no longer be stopped
        // here.
        {P::microphoneDenied, Phase::listening, false, "stop.fill", "Microphone access required",
         false, "Stop dictation", micHint, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto button =
            MenuBarPanelContent::make(inputs(c.permission, c.phase, c.online)).recordButton;
        EXPECT_EQ(button.symbol, c.symbol);
        EXPECT_EQ(button.title, c.title);
        EXPECT_EQ(button.enabled, c.enabled);
        EXPECT_EQ(button.accessibilityLabel, c.label);
        EXPECT_EQ(button.accessibilityHint, c.hint);
        EXPECT_EQ(button.liveWaveform, c.live);
    }
}

TEST(MenuBarPanelContent, TheSubtitleNamesTheSpeechAndTheInput) {
    struct Case {
        SpeechEngineKind engine;
        bool live;
        std::optional<std::string> mic;
        std::string subtitle;
    };
    const std::vector<Case> cases{
        {SpeechEngineKind::online, true, "USB Mic", "API transcription \u00B7 USB Mic"},
        // The online engine is named whether or not a local one could run.
        {SpeechEngineKind::online, false, std::nullopt, "API transcription"},
        {SpeechEngineKind::appleSpeechAnalyzer, true, std::nullopt, "On-device speech"},
        {SpeechEngineKind::moonshine, true, "Built-in", "On-device speech \u00B7 Built-in"},
        {SpeechEngineKind::nemotron, false, std::nullopt, "Demo transcript"},
    };
    for (const Case& c : cases) {
        MenuBarPanelInputs in = inputs(P::authorized, std::nullopt);
        in.speechEngine = c.engine;
        in.usesLiveEngine = c.live;
        in.activeMicName = c.mic;
        EXPECT_EQ(MenuBarPanelContent::make(in).recordButton.subtitle, c.subtitle);
    }
}

TEST(MenuBarPanelContent, AFailureIsAllTheMessageAreaShows) {
    MenuBarPanelInputs in = inputs(P::authorized, Phase::failed);
    in.failure = RecordingFailurePresentation{"Recording was interrupted", "Try again.", false};
    in.engineNotice = "Nemotron Streaming · Download 600 MB";
    in.displayText = "the words";
    in.lastResult = "the words";
    in.cleanupSummary = "Removed fillers";
    in.outcome = AutomaticInsertionOutcome::inserted;
    in.needsAccessibilityForPaste = true;
    const MenuBarPanelContent c = MenuBarPanelContent::make(in);
    EXPECT_EQ(c.failure, in.failure);
    EXPECT_FALSE(c.engineNotice);
    EXPECT_FALSE(c.resultText);
    EXPECT_FALSE(c.reshapeText);
    EXPECT_FALSE(c.cleanupSummary);
    EXPECT_FALSE(c.statusLine);
    EXPECT_FALSE(c.accessibilityNotice);
    // The take is no longer busy: the hint above stays.
    EXPECT_EQ(c.shortcutHint, "the hint");
}

TEST(MenuBarPanelContent, EachSectionOfTheMessageAreaHasItsOwnCondition) {
    // Idle with a finished result: result, reshape, summary; the notice waits for a take.
    MenuBarPanelInputs done = inputs(P::authorized, Phase::done);
    done.engineNotice = "Model not ready";
    done.displayText = "Polished words.";
    done.lastResult = "Polished words.";
    done.cleanupSummary = "Removed fillers";
    MenuBarPanelContent c = MenuBarPanelContent::make(done);
    EXPECT_FALSE(c.engineNotice);
    EXPECT_EQ(c.resultText, "Polished words.");
    EXPECT_EQ(c.reshapeText, "Polished words.");
    EXPECT_EQ(c.cleanupSummary, "Removed fillers");
    EXPECT_FALSE(c.statusLine);
    EXPECT_FALSE(c.accessibilityNotice);
    EXPECT_EQ(c.result, "Polished words.");

    // While busy: the notice shows, the live text follows; no reshape, no summary, no hint.
    MenuBarPanelInputs busy = done;
    busy.phase = Phase::paused;
    busy.isBusy = true;
    busy.displayText = "live words";
    c = MenuBarPanelContent::make(busy);
    EXPECT_EQ(c.engineNotice, "Model not ready");
    EXPECT_EQ(c.resultText, "live words");
    EXPECT_FALSE(c.reshapeText);
    EXPECT_FALSE(c.cleanupSummary);
    EXPECT_FALSE(c.shortcutHint);

    // No text: no result card.
    MenuBarPanelInputs empty = inputs(P::authorized, std::nullopt);
    c = MenuBarPanelContent::make(empty);
    EXPECT_FALSE(c.resultText);
    EXPECT_FALSE(c.reshapeText);
    EXPECT_FALSE(c.result);

    // A delivery's outcome gives the status line; missing accessibility its notice.
    MenuBarPanelInputs delivered = done;
    delivered.outcome = AutomaticInsertionOutcome::inserted;
    delivered.statusTitle = "Inserted";
    delivered.statusDetail = "Into Editor";
    delivered.needsAccessibilityForPaste = true;
    c = MenuBarPanelContent::make(delivered);
    EXPECT_EQ(c.statusLine, "Inserted \u00B7 Into Editor");
    EXPECT_TRUE(c.accessibilityNotice);
}

TEST(MenuBarPanelContent, CopyNeedsAResultAndPasteATargetToo) {
    struct Case {
        std::optional<std::string> result;
        bool canPaste;
        bool copy;
        bool paste;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, false, false, false},
                                           {std::nullopt, true, false, false},
                                           {"words", false, true, false},
                                           {"words", true, true, true}}) {
        MenuBarPanelInputs in = inputs(P::authorized, Phase::done);
        in.lastResult = c.result;
        in.canPaste = c.canPaste;
        const MenuBarPanelContent content = MenuBarPanelContent::make(in);
        EXPECT_EQ(content.result.has_value(), c.copy);
        EXPECT_EQ(content.paste, c.paste);
    }
}

TEST(MenuBarPanelContent, TheScrollHeightFollowsTheSmallestScreen) {
    struct Case {
        std::vector<double> heights;
        double height;
    };
    const std::vector<Case> cases{
        {{900}, 460}, {{640}, 460},       {{600}, 420}, {{200}, 44},
        {{}, 460},    {{1000, 600}, 420}, {{641}, 460}, {{224}, 44},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuBarPanelContent::scrollHeight(c.heights), c.height);
    }
}

} // namespace
} // namespace orlune
