#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/KeptRecordingError.hpp"
#include "OrluneUI/Content/Recording/WaveformView.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "Orlune_Vesk/HUD/HUDAccessibilityNotice.hpp"
#include "Orlune_Vesk/HUD/HUDCapsuleButton.hpp"
#include "Orlune_Vesk/HUD/HUDIconButton.hpp"
#include "Orlune_Vesk/HUD/HUDPill.hpp"
#include "Orlune_Vesk/HUD/HUDReshapeCard.hpp"
#include "Orlune_Vesk/HUD/HUDReshapeOrbit.hpp"
#include "Orlune_Vesk/HUD/HUDRewritePrompt.hpp"
#include "Orlune_Vesk/HUD/HUDStatusOrb.hpp"
#include "Orlune_Vesk/HUD/HUDWaveform.hpp"
#include "Orlune_Vesk/HUD/RecordingHUDView.hpp"
#include "tests/OrluneUI/Content/ContentTestSupport.hpp"
#include "tests/Orlune_Vesk/HUD/HUDRig.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace orlune::hudtest {
namespace {

using K = HotKeyHUDStage::Kind;

TEST(HotKeyHUDTests, AShortcutTakeShowsTheHUDAtOnceWithItsLiveWords) {
    HUDRig r;
    ASSERT_FALSE(r.window().isShown());
    r.startTake("Remind me to call the framer");
    ASSERT_TRUE(r.window().isShown());
    LiveHotKeyHUD* view = r.view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->interaction()->isVisible());
    EXPECT_EQ(view->content().stage.kind(), K::listening);
    HUDPill* pill = view->pill();
    EXPECT_EQ(pill->pill().orb, HUDPillContent::Orb::microphone);
    EXPECT_TRUE(pill->waveform()->isVisible());
    EXPECT_TRUE(pill->waveform()->isAnimating());
    EXPECT_TRUE(pill->finishButton()->isVisible());
    EXPECT_TRUE(pill->isTicking());
    EXPECT_TRUE(view->isGlowMoving());
    EXPECT_TRUE(r.recordingEscape->registered);
    // The HUD never takes the keyboard while no prompt shows.
    EXPECT_FALSE(r.window().acceptsKeyboard());
    EXPECT_TRUE(r.window().testAttribute(Qt::WA_ShowWithoutActivating));
    ASSERT_NE(r.window().windowHandle(), nullptr);
    EXPECT_TRUE(r.window().windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // The running time counts in the second line.
    r.advance(65);
    pill->refresh(); // the second's tick is the window system's timer
    EXPECT_EQ(pill->secondLine()->text().left(4), QStringLiteral("1:05"));
    // The content frame is reported for hovering: the pill, centred 22 above the bottom.
    const HUDRect hot = r.host->panel().hotRect();
    EXPECT_NEAR(hot.y + hot.height, LiveHotKeyHUD::kHeight - LiveHotKeyHUD::kBottomInset, 1);
    EXPECT_NEAR(hot.x + hot.width / 2, LiveHotKeyHUD::kWidth / 2.0, 1);
}

TEST(HotKeyHUDTests, FinishingShowsTheResultAndTheHUDLingersThenHidesWithNothingRunning) {
    HUDRig r;
    r.startTake();
    test::pressAccessibly(r.view()->pill()->finishButton());
    r.settle();
    LiveHotKeyHUD* view = r.view();
    EXPECT_EQ(view->content().stage.kind(), K::inserted);
    EXPECT_EQ(view->pill()->headline()->text().toStdString(),
              HotKeyHUDStage(K::inserted).title(r.controller->automaticInsertionTargetName()));
    EXPECT_FALSE(view->pill()->waveform()->isVisible());
    EXPECT_FALSE(view->isGlowMoving());
    EXPECT_FALSE(r.recordingEscape->registered);
    // The HUD's Escape is not taken from the application while the pointer is away.
    EXPECT_FALSE(r.hudEscape->registered);
    EXPECT_TRUE(r.host->panel().isFinished());
    r.advance(5.9);
    EXPECT_TRUE(r.window().isShown());
    r.advance(0.1);
    r.advance(0.3);
    EXPECT_FALSE(r.window().isShown());
    // Idle: no timer of the HUD, in Qt or in the executor.
    EXPECT_EQ(r.qtTimers(), 0);
    EXPECT_EQ(r.host->panel().pendingTimers(), 0);
    EXPECT_FALSE(r.rig.executor.nextTimer().has_value());
}

TEST(HotKeyHUDTests, TheContentFadesInRisingAndFadesOutBeforeThePanelGoes) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "motion");
        HUDRig r;
        KitEnvironment::setReduceMotion(r.host->window(), reduce);
        r.startTake();
        LiveHotKeyHUD* view = r.view();
        QWidget* pill = view->pill();
        const int restingBottom = LiveHotKeyHUD::kHeight - LiveHotKeyHUD::kBottomInset;
        EXPECT_LT(view->presence(), 0.05);
        EXPECT_TRUE(view->isFading());
        r.advance(0.1);
        view->advanceFade();
        const double half = view->presence();
        EXPECT_GT(half, 0.2);
        EXPECT_LT(half, 1);
        r.advance(0.2);
        view->advanceFade();
        EXPECT_DOUBLE_EQ(view->presence(), 1);
        EXPECT_FALSE(view->isFading());
        EXPECT_EQ(pill->mapTo(view, QPoint(0, pill->height())).y(), restingBottom);
        EXPECT_DOUBLE_EQ(r.window().windowOpacity(), 1);

        r.recordingEscape->press();
        r.settle();
        // Still drawn, and still shaped, while it fades.
        EXPECT_FALSE(view->contentRegion(true).isEmpty());
        r.advance(0.1);
        view->advanceFade();
        EXPECT_GT(view->presence(), 0);
        EXPECT_LT(r.window().windowOpacity(), 1);
        const int dropped = pill->mapTo(view, QPoint(0, pill->height())).y() - restingBottom;
        if (reduce) {
            EXPECT_EQ(dropped, 0);
        } else {
            EXPECT_GT(dropped, 0);
        }
        r.advance(0.2);
        EXPECT_FALSE(r.window().isShown());
        EXPECT_EQ(r.qtTimers(), 0);
    }
}

TEST(HotKeyHUDTests, WithoutACompositorNothingFades) {
    HUDRig r(false);
    r.startTake();
    EXPECT_DOUBLE_EQ(r.view()->presence(), 1);
    EXPECT_FALSE(r.view()->isFading());
    EXPECT_FALSE(r.view()->isGlowMoving());
}

TEST(HotKeyHUDTests, AKeptRecordingIsOfferedWithItsWholeMessageAndHoldsTheHUD) {
    HUDRig r;
    r.rig.engine = TranscriptionEngine::onlineAPI;
    r.rig.scripts.push_back({{quicktest::S::fail(
        KeptRecordingError(OnlineTranscriptionError(OnlineTranscriptionError::Kind::network),
                           "/kept/3F2504E0-4F89-41D3-9A0C-0305E82C3301.m4a"))}});
    r.hotKeys->perform(DictationCommand::start);
    r.settle();
    ASSERT_TRUE(r.controller->keptUpload());
    HUDPill* pill = r.view()->pill();
    EXPECT_EQ(pill->pill().trailing, HUDPillContent::Trailing::keptUpload);
    EXPECT_TRUE(pill->sendAgainButton()->isVisible());
    EXPECT_TRUE(pill->discardButton()->isVisible());
    // The message is shown whole: it says what the two buttons do.
    const QString detail = QString::fromStdString(r.view()->content().detail);
    EXPECT_TRUE(detail.contains(QStringLiteral("Send again"))) << detail.toStdString();
    EXPECT_EQ(pill->secondLine()->text(), detail);
    EXPECT_TRUE(pill->secondLine()->wordWrap());
    EXPECT_GE(pill->height(), HUDPill::kHeight);
    // Offered, it stays past a failure's four seconds.
    r.advance(30);
    EXPECT_TRUE(r.view()->interaction()->isVisible());

    // Sent again from the HUD: the offer ends with the saved text, and the HUD lingers as usual.
    test::pressAccessibly(pill->sendAgainButton());
    r.settle();
    EXPECT_EQ(r.keptSends, 1);
    EXPECT_FALSE(r.controller->keptUpload());
    EXPECT_EQ(r.controller->lastResult(), std::optional<std::string>("sent again"));
    EXPECT_FALSE(r.view()->pill()->sendAgainButton()->isVisible());
    r.advance(7);
    EXPECT_FALSE(r.view()->interaction()->isVisible());
}

TEST(HotKeyHUDTests, DiscardingTheKeptRecordingLetsTheHUDGo) {
    HUDRig r;
    r.rig.engine = TranscriptionEngine::onlineAPI;
    r.rig.scripts.push_back({{quicktest::S::fail(
        KeptRecordingError(OnlineTranscriptionError(OnlineTranscriptionError::Kind::network),
                           "/kept/3F2504E0-4F89-41D3-9A0C-0305E82C3301.m4a"))}});
    r.hotKeys->perform(DictationCommand::start);
    r.settle();
    ASSERT_TRUE(r.view()->pill()->discardButton()->isVisible());
    test::pressAccessibly(r.view()->pill()->discardButton());
    r.settle();
    EXPECT_EQ(r.keptDiscards, 1);
    EXPECT_FALSE(r.controller->keptUpload());
    r.advance(4.5);
    EXPECT_FALSE(r.view()->interaction()->isVisible());
    EXPECT_EQ(r.qtTimers(), 0);
}

TEST(HotKeyHUDTests, EscapeWhileRecordingCancelsAndHides) {
    HUDRig r;
    r.startTake();
    r.recordingEscape->press();
    r.settle();
    EXPECT_FALSE(r.recordingEscape->registered);
    EXPECT_FALSE(r.view()->interaction()->isVisible());
    r.advance(0.3);
    EXPECT_FALSE(r.window().isShown());
    EXPECT_EQ(r.qtTimers(), 0);
}

TEST(HotKeyHUDTests, ACancelFromElsewhereEndsTheHUDAndReleasesEscape) {
    HUDRig r;
    r.startTake();
    ASSERT_TRUE(r.recordingEscape->registered);
    r.controller->cancel(); // the tray, the command line
    r.settle();
    EXPECT_FALSE(r.recordingEscape->registered);
    r.advance(0.3);
    EXPECT_FALSE(r.window().isShown());
    // The end of the cancelled take does not bring it back.
    r.advance(10);
    EXPECT_FALSE(r.window().isShown());
}

TEST(HotKeyHUDTests, HoverTakesEscapeWhichHidesTheLingeringHUD) {
    HUDRig r;
    r.dictate();
    const HUDRect hot = r.host->panel().hotRect();
    QCursor::setPos(
        r.window().mapToGlobal(QPoint(int(hot.x + hot.width / 2), int(hot.y + hot.height / 2))));
    r.host->panel().updateHover();
    r.settle();
    if (!r.host->panel().linger().isHovering) {
        GTEST_SKIP() << "the platform does not move the pointer";
    }
    EXPECT_TRUE(r.hudEscape->registered);
    r.hudEscape->press();
    r.settle();
    EXPECT_FALSE(r.hudEscape->registered);
    EXPECT_FALSE(r.view()->interaction()->isVisible());
}

// Without a pointer: Shift+F10, taken only while a delivered result lingers, shows the orbit at
// once with the keyboard on its first chip; Tab goes on to the next, Return runs one; Escape
// then gives the keyboard back.
TEST(HotKeyHUDTests, TheActionsKeyBringsTheKeyboardToTheOrbitAndEscapeGivesItBack) {
    HUDRig r;
    r.startTake();
    EXPECT_FALSE(r.actionsKey->registered) << "nothing to act on while a take runs";
    r.finishTake();
    ASSERT_TRUE(r.actionsKey->registered);
    LiveHotKeyHUD* view = r.view();
    EXPECT_EQ(view->orbit(), nullptr) << "the orbit has not come in yet";
    r.actionsKey->press();
    r.settle();
    ASSERT_NE(view->orbit(), nullptr);
    ASSERT_FALSE(view->orbit()->chips().empty());
    EXPECT_TRUE(r.host->panel().acceptsKeyboard());
    EXPECT_TRUE(r.window().acceptsKeyboard());
    EXPECT_EQ(r.window().focusWidget(), view->orbit()->chips()[0]);
    QTest::keyClick(view->orbit()->chips()[0], Qt::Key_Tab);
    EXPECT_EQ(r.window().focusWidget(), view->orbit()->chips()[1]);
    r.advance(30);
    EXPECT_TRUE(view->interaction()->isVisible()) << "held while the keyboard is there";
    ASSERT_TRUE(r.hudEscape->registered);
    r.hudEscape->press();
    r.settle();
    EXPECT_FALSE(r.host->panel().acceptsKeyboard());
    EXPECT_FALSE(r.actionsKey->registered);
}

// The outcome is a notification a screen reader speaks where the keyboard is: shown, named by
// the headline and the line under it, for a delivered result and for a failure; not while the
// take runs. The HUD itself is a window.
TEST(HotKeyHUDTests, TheOutcomeIsAnnouncedAsANotification) {
    HUDRig r;
    r.startTake();
    QWidget* announcement = r.view()->pill()->announcement();
    EXPECT_FALSE(announcement->isVisible()) << "nothing to announce while listening";
    EXPECT_EQ(test::spoken(&r.window()).role, QAccessible::Window);
    r.finishTake();
    announcement = r.view()->pill()->announcement();
    ASSERT_TRUE(announcement->isVisible());
    EXPECT_EQ(test::spoken(announcement).role, QAccessible::Notification);
    const QString words = test::spoken(announcement).name;
    EXPECT_TRUE(words.startsWith(r.view()->pill()->headline()->text())) << words.toStdString();
    EXPECT_TRUE(words.endsWith(QStringLiteral("Shift+F10 reaches its reshape actions")))
        << words.toStdString();

    r.rig.scripts.push_back({{S::fail(OrluneError::recordingInterrupted())}});
    r.hotKeys->perform(DictationCommand::start);
    r.settle();
    announcement = r.view()->pill()->announcement();
    ASSERT_TRUE(announcement->isVisible());
    EXPECT_TRUE(
        test::spoken(announcement).name.startsWith(QStringLiteral("Recording was interrupted")))
        << test::spoken(announcement).name.toStdString();
}

TEST(HotKeyHUDTests, TheOrbitRevealsAfterTheResultAndRunsAReshape) {
    HUDRig r;
    r.dictate("pick up the oak frame and call the framer");
    LiveHotKeyHUD* view = r.view();
    EXPECT_EQ(view->orbit(), nullptr);
    r.advance(0.5);
    EXPECT_EQ(view->orbit(), nullptr);
    r.advance(0.06);
    ASSERT_NE(view->orbit(), nullptr);
    EXPECT_EQ(view->reshapePhase(), 1);
    // Five chips: Rewrite…, LinkedIn post, Slack DM, Format, Diagram, in an arch.
    const auto& chips = view->orbit()->chips();
    ASSERT_EQ(chips.size(), 5u);
    EXPECT_EQ(chips[0]->objectName(), QStringLiteral("hud.reshape.rewrite"));
    EXPECT_EQ(chips[1]->objectName(), QStringLiteral("hud.reshape.linkedin post"));
    EXPECT_EQ(chips[2]->objectName(), QStringLiteral("hud.reshape.slack dm"));
    EXPECT_EQ(chips[0]->y() - chips[2]->y(), 12);
    EXPECT_EQ(chips[1]->y() - chips[2]->y(), 3);
    // They come in one after another.
    HUDReshapeOrbit* orbit = view->orbit();
    EXPECT_LT(orbit->arrival(0), 0.2);
    EXPECT_TRUE(orbit->isAnimating());
    r.advance(0.1);
    EXPECT_GT(orbit->arrival(0), orbit->arrival(4));
    r.advance(0.5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(orbit->arrival(i), 1) << i;
    }
    for (const KitButton* chip : chips) {
        EXPECT_FALSE(chip->accessibleName().isEmpty());
    }
    // Slack DM runs at once; the card holds the HUD until the reshape ends.
    test::pressAccessibly(chips[2]);
    r.settle();
    ASSERT_EQ(r.transformer->runs.size(), 1u);
    EXPECT_EQ(r.transformer->runs.front()->transform, TextTransform::slackMessage());
    ASSERT_NE(view->card(), nullptr);
    EXPECT_EQ(view->reshapePhase(), 3);
    r.advance(20);
    EXPECT_TRUE(r.window().isShown());
    r.transformer->runs.front()->answer.resolve(TransformResult::text("oak frame + framer?"));
    r.settle();
    ReshapeActionButton* paste = view->card()->pasteButton();
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(paste->objectName(), QStringLiteral("hud.reshape.paste"));
    test::pressAccessibly(paste);
    r.settle();
    EXPECT_FALSE(view->interaction()->reshape().isActive());
    EXPECT_EQ(view->card(), nullptr);
}

TEST(HotKeyHUDTests, ThePromptTakesTheKeyboardAndGivesItBack) {
    HUDRig r;
    r.dictate("pick up the oak frame and call the framer");
    r.advance(0.6);
    LiveHotKeyHUD* view = r.view();
    ASSERT_NE(view->orbit(), nullptr);
    test::pressAccessibly(view->orbit()->chips()[0]);
    r.settle();
    HUDRewritePrompt* prompt = view->prompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(r.window().acceptsKeyboard());
    EXPECT_TRUE(r.hudEscape->registered);
    EXPECT_FALSE(r.window().windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // Holds the HUD.
    r.advance(30);
    ASSERT_TRUE(r.window().isShown());

    // Return with nothing sendable does nothing.
    prompt->field()->setText(QStringLiteral("   "));
    EXPECT_FALSE(prompt->sendButton()->isEnabled());
    QTest::keyClick(prompt->field(), Qt::Key_Return);
    r.settle();
    EXPECT_NE(view->prompt(), nullptr);
    EXPECT_TRUE(r.transformer->runs.empty());

    // A pasted 600-character text keeps its first 500.
    prompt->field()->setText(QString(600, QLatin1Char('w')));
    EXPECT_EQ(prompt->field()->text().size(), 500);
    prompt->field()->setText(QStringLiteral("  as a haiku  "));
    EXPECT_TRUE(prompt->sendButton()->isEnabled());
    QTest::keyClick(prompt->field(), Qt::Key_Return);
    r.settle();
    ASSERT_EQ(r.transformer->runs.size(), 1u);
    EXPECT_EQ(r.transformer->runs.front()->transform, TextTransform::custom("  as a haiku  "));
    EXPECT_FALSE(r.window().acceptsKeyboard());
    EXPECT_FALSE(r.hudEscape->registered);
    EXPECT_TRUE(r.window().windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_NE(view->card(), nullptr);
    r.transformer->runs.front()->answer.resolve(TransformResult::text("oak frame"));
    r.settle();
}

TEST(HotKeyHUDTests, EscapeInThePromptClosesItWithoutAReshape) {
    HUDRig r;
    r.dictate("call the framer");
    r.advance(0.6);
    test::pressAccessibly(r.view()->orbit()->chips()[0]);
    r.settle();
    ASSERT_NE(r.view()->prompt(), nullptr);
    r.view()->prompt()->field()->setText(QStringLiteral("shorter"));
    QTest::keyClick(r.view()->prompt()->field(), Qt::Key_Escape);
    r.settle();
    EXPECT_EQ(r.view()->prompt(), nullptr);
    EXPECT_TRUE(r.transformer->runs.empty());
    EXPECT_FALSE(r.window().acceptsKeyboard());
    // The linger starts again: 6 s untouched.
    r.advance(6.3);
    EXPECT_FALSE(r.window().isShown());
}

TEST(HotKeyHUDTests, AccessibilityNoticeAndASentPasteIsNotAConfirmedInsertion) {
    {
        HUDRig r;
        const auto target = r.rig.targets->queue();
        target->trusted = false;
        r.dictate();
        LiveHotKeyHUD* view = r.view();
        EXPECT_EQ(view->content().stage.kind(), K::needsAccessibility);
        ASSERT_TRUE(view->notice()->isVisible());
        EXPECT_EQ(view->notice()->button()->objectName(), QStringLiteral("hud.allowAccessibility"));
        test::pressAccessibly(view->notice()->button());
        test::pressAccessibly(view->notice()->button());
        EXPECT_EQ(r.accessibilityRequests, 2);
    }
    {
        HUDRig r;
        const auto target = r.rig.targets->queue();
        target->insertsDirectly = false;
        r.dictate();
        LiveHotKeyHUD* view = r.view();
        if (view->content().stage.kind() == K::pasteSent) {
            EXPECT_EQ(view->pill()->pill().orb, HUDPillContent::Orb::pasteSent);
            EXPECT_NE(view->pill()->headline()->text(),
                      QString::fromStdString(HotKeyHUDStage(K::inserted).title(std::nullopt)));
        }
        EXPECT_FALSE(view->notice()->isVisible());
    }
}

TEST(HotKeyHUDTests, ReduceMotionStillsTheHUD) {
    HUDRig r;
    KitEnvironment::setReduceMotion(r.host->window(), true);
    r.startTake();
    LiveHotKeyHUD* view = r.view();
    EXPECT_FALSE(view->isGlowMoving());
    // The level bar ticks ten times a second instead of the waves' frames.
    EXPECT_TRUE(view->pill()->waveform()->isAnimating());
    r.finishTake();
    // The orbit shows without the wait.
    r.settle();
    EXPECT_NE(view->orbit(), nullptr);
}

TEST(HotKeyHUDTests, PiecesAreNamedForAssistiveTechnology) {
    HUDRig r;
    r.startTake();
    LiveHotKeyHUD* view = r.view();
    EXPECT_EQ(view->pill()->objectName(), QStringLiteral("hud.pill"));
    EXPECT_EQ(view->pill()->accessibleName().toStdString(),
              HotKeyHUDStage(K::listening).title(r.controller->automaticInsertionTargetName()));
    EXPECT_EQ(view->pill()->finishButton()->objectName(), QStringLiteral("hud.finish"));
    EXPECT_EQ(view->pill()->finishButton()->accessibleName(), QStringLiteral("Finish and paste"));
    EXPECT_TRUE(view->pill()->finishButton()->toolTip().endsWith(
        QStringLiteral(", or press Esc to discard")));
    EXPECT_FALSE(r.window().accessibleName().isEmpty());
}

TEST(HUDStatusOrbTests, TheSuccessMarkPopsInAndDrawsItsCheckOnce) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "motion");
        ManualExecutor executor;
        test::ContentWindow window(100, 100);
        KitEnvironment::setExecutor(&window.root, &executor);
        KitEnvironment::setReduceMotion(&window.root, reduce);
        auto* orb = new HUDStatusOrb(&window.root);
        window.show();
        orb->setOrb(HUDPillContent::Orb::processing);
        EXPECT_EQ(orb->isFrameClockRunning(), !reduce);
        orb->setOrb(HUDPillContent::Orb::success);
        EXPECT_DOUBLE_EQ(orb->markScale(), reduce ? 1 : 0.55);
        EXPECT_DOUBLE_EQ(orb->markDrawn(), reduce ? 1 : 0);
        EXPECT_EQ(orb->isFrameClockRunning(), !reduce);
        executor.advanceBy(std::chrono::milliseconds(120));
        EXPECT_DOUBLE_EQ(orb->markDrawn(), reduce ? 1 : 0);
        executor.advanceBy(std::chrono::milliseconds(340));
        EXPECT_DOUBLE_EQ(orb->markDrawn(), 1);
        executor.advanceBy(std::chrono::milliseconds(200));
        EXPECT_DOUBLE_EQ(orb->markScale(), 1);
        // Still under reduce motion: the arc stands at the top.
        orb->setOrb(HUDPillContent::Orb::processing);
        if (reduce) {
            EXPECT_DOUBLE_EQ(orb->arcAngle(), -90);
        }
    }
}

TEST(HUDWaveformTests, TargetLevelFromTheLastThreeLevels) {
    using M = HUDWaveform::Mode;
    struct Case {
        std::vector<float> samples;
        M mode;
        double target;
    };
    const Case cases[] = {
        {{}, M::live, 0},
        {{0.9f, 0.25f, 0.1f, 0.04f}, M::live, 0.5},
        {{0.2f, 1.7f}, M::live, 1},
        {{-0.5f}, M::live, 0},
        {{0.81f}, M::processing, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(HUDWaveform::targetLevel(c.mode, c.samples), c.target);
    }
}

} // namespace
} // namespace orlune::hudtest

namespace orlune::hudtest {
namespace {

// The in-window card over the same controller, started as the main window starts a take.
struct CardRig {
    HUDRig hud;
    int closes = 0;
    test::ContentWindow window{700, 120};
    RecordingHUDView* card = nullptr;

    CardRig() {
        KitEnvironment::setExecutor(&window.root, &hud.rig.executor);
        card = new RecordingHUDView(hud.controller,
                                    {.activeMicName = [] { return std::string("Headset"); },
                                     .engineNotice = {},
                                     .finishActionTitle = "Finish & Add",
                                     .onClose = [this] { ++closes; }},
                                    &window.root);
        window.show();
        hud.settle();
    }
    ~CardRig() { delete card; }
};

TEST(RecordingHUDViewTests, FinishWhilePausedFinishesTheTake) {
    CardRig r;
    EXPECT_EQ(r.card->statusLine()->text(), QStringLiteral("Ready"));
    EXPECT_EQ(r.card->finishButton()->title(), QStringLiteral("Done"));
    r.hud.rig.scripts.push_back({{S::holdUntilStop(), S::emit(E::finalized("kept words"))}});
    r.hud.controller->start(false);
    r.hud.settle();
    EXPECT_EQ(r.card->statusLine()->text(), QString::fromUtf8("Listening\u2026 \u00B7 Headset"));
    EXPECT_EQ(r.card->finishButton()->title(), QStringLiteral("Finish & Add"));
    EXPECT_TRUE(r.card->waveform()->isSampling());
    r.hud.controller->session()->pause();
    r.hud.settle();
    ASSERT_TRUE(r.hud.controller->session()->state().phase.is(RecordingPhase::Kind::paused));
    // Still a take: the button finishes it instead of closing over a running capture.
    EXPECT_EQ(r.card->finishButton()->title(), QStringLiteral("Finish & Add"));
    test::pressAccessibly(r.card->finishButton());
    r.hud.settle();
    EXPECT_EQ(r.closes, 0);
    EXPECT_FALSE(r.hud.controller->isBusy());
    EXPECT_EQ(r.hud.controller->lastResult(), std::optional<std::string>("KEPT WORDS"));
    // Done now: the button closes.
    EXPECT_EQ(r.card->finishButton()->title(), QStringLiteral("Done"));
    test::pressAccessibly(r.card->finishButton());
    EXPECT_EQ(r.closes, 1);
}

TEST(RecordingHUDViewTests, CancelCancelsAndCloses) {
    CardRig r;
    r.hud.rig.script("never kept");
    r.hud.controller->start(false);
    r.hud.settle();
    EXPECT_EQ(r.card->cancelButton()->accessibleName(), QStringLiteral("Cancel recording"));
    test::pressAccessibly(r.card->cancelButton());
    r.hud.settle();
    EXPECT_EQ(r.closes, 1);
    EXPECT_FALSE(r.hud.controller->isBusy());
    EXPECT_FALSE(r.hud.controller->lastResult().has_value());
    EXPECT_FALSE(r.card->waveform()->isSampling());
}

} // namespace
} // namespace orlune::hudtest
