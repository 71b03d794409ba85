// The HUD's content and per-run interaction state: the first line of a result, the finish
// hint, the detail line by stage and the content's equality.

#include "OrluneFeatures/HUD/HotKeyHUDContent.hpp"
#include "OrluneFeatures/HUD/HotKeyHUDInteraction.hpp"
#include "tests/OrluneFeatures/QuickDictation/QuickDictationRig.hpp"

#include <gtest/gtest.h>

namespace orlune::quicktest {
namespace {

struct LineCase {
    const char* name;
    std::optional<std::string> text;
    std::optional<std::string> quoted;
};

const LineCase kLineCases[] = {
    {"absent", std::nullopt, std::nullopt},
    {"empty", "", std::nullopt},
    {"oneLine", "Hello there", "\u201CHello there\u201D"},
    {"lineFeed", "first\nsecond", "\u201Cfirst\u201D"},
    {"verticalTab", "first\vsecond", "\u201Cfirst\u201D"},
    {"formFeed", "first\fsecond", "\u201Cfirst\u201D"},
    {"carriageReturn", "first\rsecond", "\u201Cfirst\u201D"},
    {"crlf", "first\r\nsecond", "\u201Cfirst\u201D"},
    {"nextLine", "first\u0085second", "\u201Cfirst\u201D"},
    {"lineSeparator", "first\u2028second", "\u201Cfirst\u201D"},
    {"paragraphSeparator", "first\u2029second", "\u201Cfirst\u201D"},
    {"emptyFirstLine", "\n\r\nsecond\nthird", "\u201Csecond\u201D"},
    {"onlyBreaks", "\n\r\n\u2028\u0085", std::nullopt},
    // Other white space is kept; a character that merely shares bytes with a separator is not
    // one.
    {"blanksKept", "  spaced  \nnext", "\u201C  spaced  \u201D"},
    {"notASeparator", "caf\u00E9 \u2027 ok", "\u201Ccaf\u00E9 \u2027 ok\u201D"},
};

class QuotedFirstLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(QuotedFirstLine, SplitsAtEveryLineBreak) {
    const LineCase& c = GetParam();
    EXPECT_EQ(HotKeyHUDContent::quotedFirstLine(c.text), c.quoted);
}

INSTANTIATE_TEST_SUITE_P(Separators, QuotedFirstLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(HotKeyHUDContentTests, TheFinishHintFollowsTheTriggerMode) {
    QuickRig rig;
    ASSERT_EQ(rig.settings->globalHotkey().shortcut(), RecordingShortcut::defaultShortcut());
    rig.settings->globalHotkey().setTriggerMode(RecordingTriggerMode::hold);
    EXPECT_EQ(HotKeyHUDContent::finishHintText(*rig.settings), "Release Ctrl+Shift+Space");
    rig.settings->globalHotkey().setTriggerMode(RecordingTriggerMode::toggle);
    EXPECT_EQ(HotKeyHUDContent::finishHintText(*rig.settings), "Ctrl+Shift+Space again");
    auto controller = rig.makeController();
    EXPECT_EQ(HotKeyHUDContent::make(*controller, *rig.settings).finishHint,
              "Ctrl+Shift+Space again");
}

TEST(HotKeyHUDContentTests, WithoutASessionTheHUDIsIdleWithTheShortcutHint) {
    QuickRig rig;
    auto controller = rig.makeController();
    const HotKeyHUDContent content = HotKeyHUDContent::make(*controller, *rig.settings);
    EXPECT_EQ(content.stage, HotKeyHUDStage(HotKeyHUDStage::Kind::idle));
    EXPECT_EQ(content.detail, controller->statusDetail());
    EXPECT_EQ(content.target, std::nullopt);
    EXPECT_EQ(content.result, std::nullopt);
    EXPECT_FALSE(content.canPaste);
}

TEST(HotKeyHUDContentTests, TheDetailLineOfEachStageOfAShortcutRun) {
    QuickRig rig;
    rig.settings->setSpeechEngine(SpeechEngineKind::appleSpeechAnalyzer);
    rig.refiner->delay = Duration::seconds(1);
    rig.scripts.push_back({{S::emit(E::volatile_("live")), S::holdUntilStop(),
                            S::emit(E::finalized("first line\nsecond line"))}});
    auto controller = rig.makeController();
    const auto content = [&] { return HotKeyHUDContent::make(*controller, *rig.settings); };

    controller->start(true);
    rig.settle();
    EXPECT_EQ(content().stage.kind(), HotKeyHUDStage::Kind::listening);
    EXPECT_EQ(content().detail, "System microphone");
    EXPECT_EQ(content().stage.title(content().target), "Dictating into Editor");
    EXPECT_EQ(
        HotKeyHUDContent::detailText(content().stage, *controller, *rig.settings, "USB Headset"),
        "USB Headset");

    controller->driver().finish();
    rig.settle();
    EXPECT_EQ(content().stage.kind(), HotKeyHUDStage::Kind::polishing);
    EXPECT_EQ(content().detail,
              rig.settings->polishingEngineName() + " \u00B7 keep your field focused");

    rig.executor.advanceBy(Duration::seconds(1));
    rig.settle();
    EXPECT_EQ(content().stage.kind(), HotKeyHUDStage::Kind::inserted);
    EXPECT_EQ(content().detail, "\u201CFIRST LINE\u201D");
    EXPECT_EQ(content().result, "FIRST LINE\nSECOND LINE");
}

TEST(HotKeyHUDContentTests, ADeliveredResultShowsItsFirstNonEmptyLine) {
    QuickRig rig;
    rig.refiner->answer = [](const std::string&) {
        return RefinedText{"\n\nSecond line\nthird", {"disfluency"}};
    };
    rig.script("words");
    auto target = rig.targets->queue();
    target->insertsDirectly = false;
    auto controller = rig.makeController();
    controller->start(true);
    rig.settle();
    controller->driver().finish();
    rig.settle();
    ASSERT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::pasteSent);
    const HotKeyHUDContent content = HotKeyHUDContent::make(*controller, *rig.settings);
    EXPECT_EQ(content.detail, HotKeyHUDContent::quotedFirstLine(controller->lastResult()));
    EXPECT_NE(content.detail.find("Second line"), std::string::npos);
}

TEST(HotKeyHUDContentTests, AnOnlineTakeShowsRecordingAudioAndNoLiveWords) {
    QuickRig rig;
    rig.engine = TranscriptionEngine::onlineAPI;
    rig.scripts.push_back({{S::emit(E::transcribing()), S::holdUntilStop()}});
    rig.scripts.push_back({{S::holdUntilStop()}});
    auto controller = rig.makeController();
    controller->start(true);
    rig.settle();
    EXPECT_EQ(HotKeyHUDContent::make(*controller, *rig.settings).detail,
              "Microphone off \u00B7 uploading your audio");
    controller->cancel();

    controller->start(true);
    rig.settle();
    const HotKeyHUDContent content = HotKeyHUDContent::make(*controller, *rig.settings);
    EXPECT_EQ(content.stage.kind(), HotKeyHUDStage::Kind::recordingAudio);
    EXPECT_EQ(content.detail, "No live words \u00B7 Finish sends the audio");
}

TEST(HotKeyHUDContentTests, AFailedTakeShowsTheFailureStageAndItsMessage) {
    QuickRig rig;
    rig.scripts.push_back({{S::fail(OrluneError::recordingInterrupted())}});
    auto controller = rig.makeController();
    controller->start(true);
    rig.settle();
    const auto failure = controller->failurePresentation();
    ASSERT_TRUE(failure);
    const HotKeyHUDContent content = HotKeyHUDContent::make(*controller, *rig.settings);
    EXPECT_EQ(content.stage, HotKeyHUDStage::failed(failure->title, failure->message));
    EXPECT_TRUE(content.stage.isFailure());
    EXPECT_EQ(content.detail, failure->message);
}

TEST(HotKeyHUDContentTests, ContentsDifferingOnlyInCanPasteAreNotEqual) {
    HotKeyHUDContent a;
    a.detail = "detail";
    a.finishHint = "Ctrl+Shift+Space again";
    HotKeyHUDContent b = a;
    EXPECT_EQ(a, b);
    b.canPaste = true;
    EXPECT_NE(a, b);
    b = a;
    b.stage = HotKeyHUDStage::failed("t", "m");
    HotKeyHUDContent c = b;
    c.stage = HotKeyHUDStage::failed("t", "other");
    EXPECT_NE(b, c);
}

class NoTransform final : public Transforming {
public:
    TransformAvailability availability(const TextTransform&) const override {
        return TransformAvailability::ready();
    }
    Task<TransformResult> transform(TextTransform, std::string) override {
        co_return TransformResult::text("");
    }
};

TEST(HotKeyHUDContentTests, ANewInteractionStartsHiddenWithItsActionsRevealed) {
    ManualExecutor executor;
    auto reshape = std::make_shared<TransformPreviewModel>(
        std::make_shared<NoTransform>(), TransformPreviewModel::noKeepAlive(), executor);
    HotKeyHUDInteraction interaction(reshape);
    EXPECT_TRUE(interaction.revealsActions());
    EXPECT_FALSE(interaction.isVisible());
    EXPECT_FALSE(interaction.isPrompting());
    EXPECT_EQ(interaction.startedAt(), std::nullopt);
    EXPECT_EQ(interaction.reshapeModel(), reshape);

    int started = 0;
    auto subscription =
        interaction.observe(HotKeyHUDInteraction::Property::startedAt, [&] { ++started; });
    const Date now = Date::fromSecondsSinceReferenceDate(100);
    interaction.setStartedAt(now);
    interaction.setStartedAt(now);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(interaction.startedAt(), now);
    EXPECT_THROW(HotKeyHUDInteraction(nullptr), std::invalid_argument);
}

} // namespace
} // namespace orlune::quicktest
