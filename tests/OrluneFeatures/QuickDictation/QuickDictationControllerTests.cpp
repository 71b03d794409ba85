// The quick-dictation controller in virtual time: runs from the shortcut and from the window,
// one live run at a time, cancels from every place, two controllers over one coordinator, and
// the delivery of a shortcut run's text.

#include "tests/OrluneFeatures/QuickDictation/QuickDictationRig.hpp"

#include <gtest/gtest.h>

namespace orlune::quicktest {
namespace {

TEST(QuickDictationControllerTests, AShortcutRunDeliversItsTextAndReportsEachStep) {
    LogCapture log;
    QuickRig rig;
    rig.script("hello there");
    auto target = rig.targets->queue();
    target->name = "Editor";
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);

    ASSERT_TRUE(controller->start(true));
    EXPECT_TRUE(controller->automaticallyInserts());
    // The capture runs beside the take.
    rig.settle();
    EXPECT_EQ(controller->automaticInsertionTargetName(), "Editor");
    EXPECT_EQ(controller->insertionTarget(), target);
    EXPECT_TRUE(log.contains("dictation",
                             "starting dictation \u2014 autoInsert:true target:Editor engine:" +
                                 std::string(rawValue(rig.settings->speechEngine()))));
    EXPECT_EQ(controller->session()->state().phase.kind(), Phase::listening);
    EXPECT_TRUE(controller->isBusy());
    EXPECT_TRUE(rig.coordinator->hasLeasedSession());
    EXPECT_EQ(controller->displayText(), "hello there");

    ASSERT_TRUE(controller->driver().finish());
    rig.settle();
    EXPECT_EQ(controller->session()->state().phase.kind(), Phase::done);
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(controller->driver().isRunning());
    EXPECT_FALSE(rig.coordinator->hasLeasedSession());
    EXPECT_EQ(controller->lastResult(), "HELLO THERE");
    ASSERT_TRUE(controller->lastDictation());
    EXPECT_EQ(controller->lastDictation()->text(), "HELLO THERE");
    EXPECT_EQ(controller->displayText(), "HELLO THERE");
    EXPECT_EQ(rig.reloads, 1);
    ASSERT_EQ(calls.saved.size(), 1U);
    EXPECT_EQ(calls.saved[0].text(), "HELLO THERE");

    EXPECT_EQ(target->copies, std::vector<std::string>{"HELLO THERE"});
    EXPECT_EQ(target->inserts, std::vector<std::string>{"HELLO THERE"});
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::inserted);
    EXPECT_EQ(calls.insertionFinished, 1);
    EXPECT_EQ(calls.outcomesAtFinish,
              std::vector<AutomaticInsertionOutcome>{AutomaticInsertionOutcome::inserted});
    EXPECT_TRUE(log.contains("dictation", "dictation finished: 11 chars"));
    EXPECT_TRUE(log.contains("insertion", "11 chars for Editor: inserted"));
}

// The text goes to the target as soon as it is polished: a save that is slow to return holds
// nothing back, and the outcome shows once the run has its saved record, as before.
TEST(QuickDictationControllerTests, TheTextIsDeliveredWhileTheSaveIsStillRunning) {
    QuickRig rig;
    rig.script("hello there");
    auto target = rig.targets->queue();
    rig.store->holdSaves = true;
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);
    ASSERT_TRUE(controller->start(true));
    rig.settle();
    ASSERT_TRUE(controller->driver().finish());
    rig.settle();

    ASSERT_TRUE(rig.store->isHolding());
    EXPECT_EQ(target->inserts, std::vector<std::string>{"HELLO THERE"});
    EXPECT_EQ(target->copies, std::vector<std::string>{"HELLO THERE"});
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::idle);
    EXPECT_EQ(calls.insertionFinished, 0);

    rig.store->release();
    rig.settle();
    EXPECT_EQ(controller->lastResult(), "HELLO THERE");
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::inserted);
    EXPECT_EQ(calls.insertionFinished, 1);
    // Delivered once, not again after the save.
    EXPECT_EQ(target->inserts.size(), 1U);
    EXPECT_FALSE(controller->driver().isRunning());
}

// While the text is on its way the thread it goes from stays free: the saved take's result,
// history reload and filing come once the delivery has answered.
TEST(QuickDictationControllerTests, TheHistoryReloadsOnceTheDeliveryHasAnswered) {
    QuickRig rig;
    rig.script("hello there");
    auto target = rig.targets->queue();
    target->holdPrepare = true;
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);
    ASSERT_TRUE(controller->start(true));
    rig.settle();
    ASSERT_TRUE(controller->driver().finish());
    rig.settle();

    ASSERT_EQ(target->prepareIntents.size(), 1U);
    EXPECT_EQ(rig.store->saves, 1);
    EXPECT_EQ(rig.reloads, 0);
    EXPECT_EQ(controller->lastResult(), std::nullopt);
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::inserting);

    target->releasePrepare();
    rig.settle();
    EXPECT_EQ(target->inserts, std::vector<std::string>{"HELLO THERE"});
    EXPECT_EQ(rig.reloads, 1);
    EXPECT_EQ(controller->lastResult(), "HELLO THERE");
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::inserted);
    EXPECT_EQ(calls.insertionFinished, 1);
}

// A cancel while the early delivery is still under way stops it: nothing is reported for the
// run and the next one starts clean.
TEST(QuickDictationControllerTests, ACancelStopsADeliveryStartedBeforeTheSave) {
    QuickRig rig;
    rig.script("typed");
    auto target = rig.targets->queue();
    target->holdPrepare = true;
    rig.store->holdSaves = true;
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);
    controller->start(true);
    rig.settle();
    controller->driver().finish();
    rig.settle();
    ASSERT_EQ(target->prepareIntents.size(), 1U);
    controller->cancel();
    target->releasePrepare();
    rig.store->release();
    rig.settle();
    EXPECT_TRUE(target->inserts.empty());
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::idle);
    EXPECT_EQ(calls.insertionFinished, 0);
    EXPECT_TRUE(controller->start(true));
}

TEST(QuickDictationControllerTests, AWindowRunNeverInsertsAndLeavesTheTextReadyToCopy) {
    QuickRig rig;
    rig.script("note text");
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);

    controller->toggle(); // starts without automatic insertion
    rig.settle();
    ASSERT_TRUE(controller->driver().isRunning());
    EXPECT_FALSE(controller->automaticallyInserts());
    EXPECT_EQ(controller->automaticInsertionTargetName(), std::nullopt);
    controller->toggle(); // finishes
    rig.settle();

    EXPECT_EQ(controller->lastResult(), "NOTE TEXT");
    EXPECT_EQ(calls.saved.size(), 1U);
    EXPECT_EQ(calls.insertionFinished, 0);
    EXPECT_TRUE(rig.targets->captured.at(0)->copies.empty());
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::idle);
    EXPECT_EQ(controller->statusTitle(), "Ready");
}

TEST(QuickDictationControllerTests, ToggleIgnoresPressesWhileTheTakeIsProcessed) {
    QuickRig rig;
    rig.script("words");
    rig.refiner->delay = Duration::seconds(2);
    auto controller = rig.makeController();
    controller->toggle();
    rig.settle();
    controller->toggle();
    rig.settle();
    ASSERT_EQ(controller->session()->state().phase.kind(), Phase::finalizing);
    const auto session = controller->session();
    controller->toggle();
    rig.settle();
    EXPECT_EQ(controller->session(), session);
    EXPECT_TRUE(controller->driver().isRunning());
    EXPECT_EQ(rig.made.size(), 1U);
    rig.executor.advanceBy(Duration::seconds(2));
    rig.settle();
    EXPECT_EQ(controller->session()->state().phase.kind(), Phase::done);
}

// The capture asks other applications and may take its time: the run exists before it, so a
// finish that comes at once (the release of a short tap of a held shortcut) applies to the run,
// and the delivery waits for the capture.
TEST(QuickDictationControllerTests, AFinishDuringTheCaptureEndsTheTakeAndDeliveryWaitsForIt) {
    QuickRig rig;
    rig.script("tap");
    rig.targets->holdCaptures = true;
    auto target = rig.targets->queue();
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);

    ASSERT_TRUE(controller->start(true));
    EXPECT_EQ(rig.targets->capturesStarted, 0) << "start asks nobody anything itself";
    EXPECT_TRUE(controller->driver().isRunning());
    EXPECT_TRUE(controller->driver().finish());
    rig.settle();
    EXPECT_EQ(rig.targets->capturesStarted, 1);
    EXPECT_EQ(controller->insertionTarget(), nullptr);
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::inserting);
    EXPECT_TRUE(target->copies.empty());
    EXPECT_TRUE(controller->driver().isRunning()) << "the run waits for its target";

    rig.targets->releaseCaptures();
    rig.settle();
    EXPECT_EQ(controller->insertionTarget(), target);
    EXPECT_EQ(target->inserts, std::vector<std::string>{"TAP"});
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::inserted);
    EXPECT_FALSE(controller->driver().isRunning());
    EXPECT_EQ(calls.insertionFinished, 1);
}

// Fifty short taps of a held shortcut, each released before its capture answers: every one
// ends its take, none leaves the microphone open.
TEST(QuickDictationControllerTests, FiftyShortTapsNeverLeaveATakeListening) {
    QuickRig rig;
    rig.targets->holdCaptures = true;
    auto controller = rig.makeController();
    for (int tap = 0; tap < 50; ++tap) {
        rig.script("tap");
        ASSERT_TRUE(controller->start(true)) << tap;
        ASSERT_TRUE(controller->driver().finish()) << tap;
        rig.settle();
        rig.targets->releaseCaptures();
        rig.settle();
        ASSERT_FALSE(controller->driver().isRunning()) << tap;
        ASSERT_FALSE(controller->isBusy()) << tap;
        ASSERT_FALSE(rig.coordinator->hasLeasedSession()) << tap;
    }
    EXPECT_EQ(rig.targets->capturesStarted, 50);
}

TEST(QuickDictationControllerTests, ACancelDuringTheCaptureDropsItsLateTarget) {
    QuickRig rig;
    rig.script("gone");
    rig.targets->holdCaptures = true;
    auto target = rig.targets->queue();
    auto controller = rig.makeController();
    ASSERT_TRUE(controller->start(true));
    rig.settle();
    controller->cancel();
    rig.targets->releaseCaptures();
    rig.settle();
    EXPECT_EQ(controller->insertionTarget(), nullptr);
    EXPECT_EQ(controller->automaticInsertionTargetName(), std::nullopt);
    EXPECT_TRUE(target->copies.empty());
    EXPECT_FALSE(controller->driver().isRunning());
}

// A start while a run is live returns early: the live run keeps its target and its flag.
TEST(QuickDictationControllerTests, AStartWhileARunIsLiveChangesNothing) {
    QuickRig rig;
    rig.script("first");
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);
    auto first = rig.targets->queue();
    ASSERT_TRUE(controller->start(true));
    rig.settle();
    const auto session = controller->session();

    EXPECT_FALSE(controller->start(false));
    EXPECT_FALSE(controller->start(true));
    EXPECT_EQ(rig.targets->captured.size(), 1U);
    EXPECT_EQ(controller->insertionTarget(), first);
    EXPECT_TRUE(controller->automaticallyInserts());
    EXPECT_EQ(controller->automaticInsertionTargetName(), "Editor");
    EXPECT_EQ(controller->session(), session);

    controller->driver().finish();
    rig.settle();
    EXPECT_EQ(first->inserts, std::vector<std::string>{"FIRST"});
    EXPECT_EQ(calls.insertionFinished, 1);
}

// The driver counts as running until the automatic insertion has returned; a start then is
// refused and the answer still lands on the run it belongs to.
TEST(QuickDictationControllerTests, AStartDuringTheInsertionIsRefused) {
    QuickRig rig;
    rig.script("typed");
    auto target = rig.targets->queue();
    target->holdPrepare = true;
    auto controller = rig.makeController();
    controller->start(true);
    rig.settle();
    controller->driver().finish();
    rig.settle();
    ASSERT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::inserting);
    EXPECT_EQ(controller->statusTitle(), "Inserting\u2026");
    EXPECT_FALSE(controller->start(true));
    target->releasePrepare();
    rig.settle();
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::inserted);
    EXPECT_FALSE(controller->driver().isRunning());
    EXPECT_TRUE(controller->start(true)); // a new session: the last one was released
    EXPECT_EQ(rig.made.size(), 2U);
}

// Two controllers over one coordinator: the second never adopts the first one's live take,
// so its cancel cannot reset or release it.
TEST(QuickDictationControllerTests, ASecondControllerLeavesAnotherControllersTakeAlone) {
    LogCapture log;
    QuickRig rig;
    rig.script("shortcut words");
    auto shortcut = rig.makeController();
    auto notes = rig.makeController();
    Callbacks shortcutCalls;
    shortcutCalls.attach(*shortcut);

    ASSERT_TRUE(shortcut->start(true));
    // Before the first run has even begun: the lease is already held.
    EXPECT_FALSE(notes->start(false));
    rig.settle();
    EXPECT_FALSE(notes->start(false));
    EXPECT_EQ(notes->session(), nullptr);
    EXPECT_EQ(notes->insertionTarget(), nullptr);
    EXPECT_TRUE(log.contains("dictation",
                             "dictation not started: another take holds the recording session"));

    notes->cancel();
    notes->toggle(); // the notes pane's button: refused the same way
    rig.settle();
    ASSERT_EQ(shortcut->session()->state().phase.kind(), Phase::listening);
    EXPECT_TRUE(rig.coordinator->hasLeasedSession());
    EXPECT_EQ(rig.made.size(), 1U);

    shortcut->driver().finish();
    rig.settle();
    EXPECT_EQ(shortcut->lastResult(), "SHORTCUT WORDS");
    EXPECT_EQ(shortcutCalls.insertionFinished, 1);

    // Once the lease is back, the other controller gets a session of its own.
    rig.script("note words");
    ASSERT_TRUE(notes->start(false));
    EXPECT_NE(notes->session(), shortcut->session());
    rig.settle();
    notes->toggle();
    rig.settle();
    EXPECT_EQ(notes->lastResult(), "NOTE WORDS");
    EXPECT_EQ(shortcut->lastResult(), "SHORTCUT WORDS");
}

// Cancelling a shortcut run ends it wherever the cancel comes from, and tells the hot-key
// controller so that it releases Escape and hides the HUD.
struct CancelCase {
    const char* name;
    // Where the run stands when it is cancelled.
    enum class At { listening, paused, finalizing, inserting, finished } at;
};

class CancelFromEachPlace : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelFromEachPlace, EndsTheRunAndSignalsTheShortcutController) {
    using At = CancelCase::At;
    const CancelCase c = GetParam();
    QuickRig rig;
    rig.script("spoken");
    auto target = rig.targets->queue();
    target->holdPrepare = c.at == At::inserting;
    if (c.at == At::finalizing) {
        rig.refiner->delay = Duration::seconds(3);
    }
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);
    ASSERT_TRUE(controller->start(true));
    rig.settle();
    const auto session = controller->session();
    if (c.at == At::paused) {
        session->pause();
        rig.settle();
        ASSERT_EQ(session->state().phase.kind(), Phase::paused);
    }
    if (c.at == At::finalizing || c.at == At::inserting || c.at == At::finished) {
        controller->driver().finish();
        rig.settle();
    }
    if (c.at == At::finalizing) {
        ASSERT_EQ(session->state().phase.kind(), Phase::finalizing);
    }
    if (c.at == At::inserting) {
        ASSERT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::inserting);
    }
    const int savedBefore = static_cast<int>(calls.saved.size());
    const int finishedBefore = calls.insertionFinished;

    controller->cancel();
    EXPECT_EQ(calls.shortcutCancelled, 1);
    EXPECT_EQ(controller->session(), nullptr);
    EXPECT_EQ(controller->insertionTarget(), nullptr);
    EXPECT_FALSE(controller->automaticallyInserts());
    EXPECT_EQ(controller->lastResult(), std::nullopt);
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::idle);
    EXPECT_FALSE(controller->driver().isRunning());
    EXPECT_FALSE(rig.coordinator->hasLeasedSession());
    EXPECT_EQ(session->state(), RecordingState{});

    target->releasePrepare();
    rig.executor.advanceBy(Duration::seconds(5));
    rig.settle();
    // The late end of the cancelled run changes nothing.
    EXPECT_EQ(controller->session(), nullptr);
    EXPECT_EQ(controller->lastResult(), std::nullopt);
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::idle);
    EXPECT_EQ(static_cast<int>(calls.saved.size()), savedBefore);
    EXPECT_EQ(calls.insertionFinished, finishedBefore);
    controller->cancel(); // repeating it is harmless and signals nothing more
    EXPECT_EQ(calls.shortcutCancelled, 1);
}

INSTANTIATE_TEST_SUITE_P(Places, CancelFromEachPlace,
                         ::testing::Values(CancelCase{"listening", CancelCase::At::listening},
                                           CancelCase{"paused", CancelCase::At::paused},
                                           CancelCase{"finalizing", CancelCase::At::finalizing},
                                           CancelCase{"inserting", CancelCase::At::inserting},
                                           CancelCase{"finished", CancelCase::At::finished}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(QuickDictationControllerTests, CancellingAWindowRunDoesNotSignalTheShortcutController) {
    QuickRig rig;
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);
    controller->cancel(); // nothing to cancel
    controller->toggle();
    rig.settle();
    controller->cancel();
    EXPECT_EQ(calls.shortcutCancelled, 0);
    EXPECT_EQ(controller->session(), nullptr);
}

TEST(QuickDictationControllerTests, AFailedShortcutRunSavesNothingAndEndsTheInsertionEmpty) {
    LogCapture log;
    QuickRig rig;
    rig.scripts.push_back({{S::fail(OrluneError::recordingInterrupted())}});
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);
    controller->start(true);
    rig.settle();

    ASSERT_EQ(controller->session()->state().phase.kind(), Phase::failed);
    EXPECT_EQ(controller->lastResult(), std::nullopt);
    EXPECT_EQ(controller->lastDictation(), std::nullopt);
    EXPECT_TRUE(calls.saved.empty());
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::empty);
    EXPECT_EQ(calls.insertionFinished, 1);
    EXPECT_TRUE(rig.targets->captured.at(0)->copies.empty());
    EXPECT_TRUE(controller->failurePresentation());
    EXPECT_TRUE(log.contains("dictation", "dictation finished without a dictation"));
}

// A take that heard nothing hands back a record it never saved: that is no saved dictation.
TEST(QuickDictationControllerTests, ATakeWithoutSpeechIsNotReportedAsSaved) {
    QuickRig rig;
    rig.scripts.push_back({{S::holdUntilStop()}});
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);
    controller->start(true);
    rig.settle();
    controller->driver().finish();
    rig.settle();

    ASSERT_EQ(controller->session()->state().phase,
              RecordingPhase::failed(OrluneError::noSpeechDetected()));
    EXPECT_TRUE(calls.saved.empty());
    EXPECT_EQ(controller->lastResult(), std::nullopt);
    EXPECT_EQ(controller->lastDictation(), std::nullopt);
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::empty);
    EXPECT_EQ(calls.insertionFinished, 1);
    EXPECT_FALSE(controller->canPaste());
}

TEST(QuickDictationControllerTests, AStartWithoutAFrontApplicationStillRunsAndOnlyCopies) {
    LogCapture log;
    QuickRig rig;
    rig.script("orphan");
    auto target = rig.targets->queue();
    target->name = std::nullopt;
    target->acceptsPaste = false;
    target->present = false;
    auto controller = rig.makeController();
    controller->start(true);
    rig.settle();
    EXPECT_EQ(controller->automaticInsertionTargetName(), std::nullopt);
    EXPECT_TRUE(log.contains("dictation", "starting dictation \u2014 autoInsert:true target:none "
                                          "engine:" +
                                              std::string(rawValue(rig.settings->speechEngine()))));
    controller->driver().finish();
    rig.settle();
    EXPECT_EQ(controller->automaticInsertionOutcome(),
              AutomaticInsertionOutcome::copiedTargetUnavailable);
    EXPECT_EQ(target->copies, std::vector<std::string>{"ORPHAN"});
    EXPECT_FALSE(controller->canPaste());
    EXPECT_TRUE(log.contains("insertion", "6 chars for unavailable app: targetUnavailable"));
}

// Runs a shortcut take to its end with `target` as the captured target.
void runToTheEnd(QuickRig& rig, QuickDictationController& controller, const std::string& words) {
    rig.script(words);
    ASSERT_TRUE(controller.start(true));
    rig.settle();
    controller.driver().finish();
    rig.settle();
}

TEST(QuickDictationControllerTests, AnExplicitPasteBringsTheTargetBackAndKeepsTheAccessFlag) {
    QuickRig rig;
    auto target = rig.targets->queue();
    target->trusted = false;
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);
    runToTheEnd(rig, *controller, "words");
    ASSERT_EQ(controller->automaticInsertionOutcome(),
              AutomaticInsertionOutcome::copiedNeedsAccessibility);
    EXPECT_TRUE(controller->needsAccessibilityForPaste());

    target->trusted = true;
    target->insertsDirectly = false;
    EXPECT_TRUE(controller->canPaste());
    controller->paste("Reshaped words");
    EXPECT_TRUE(controller->hasPasteTask());
    rig.settle();
    EXPECT_EQ(target->prepareIntents.back(), TextInsertionIntent::explicitPaste);
    EXPECT_EQ(target->copies.back(), "Reshaped words");
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::pasteSent);
    EXPECT_TRUE(controller->needsAccessibilityForPaste()); // only a start clears it
    EXPECT_EQ(calls.insertionFinished, 1);                 // not called for a paste

    rig.script("again");
    controller->start(true);
    EXPECT_FALSE(controller->needsAccessibilityForPaste());
}

TEST(QuickDictationControllerTests, OfTwoQuickPastesOnlyTheLatterIsApplied) {
    QuickRig rig;
    auto target = rig.targets->queue();
    auto controller = rig.makeController();
    runToTheEnd(rig, *controller, "words");
    ASSERT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::inserted);

    target->holdPrepare = true;
    controller->paste("first");
    rig.settle();
    target->holdPrepare = false;
    target->present = false; // the second paste finds the field gone
    target->prepares = false;
    controller->paste("second");
    rig.settle();
    EXPECT_EQ(controller->automaticInsertionOutcome(),
              AutomaticInsertionOutcome::copiedTargetUnavailable);
    target->present = true;
    target->prepares = true;
    target->releasePrepare(); // the first one's answer arrives after all
    rig.settle();
    EXPECT_EQ(controller->automaticInsertionOutcome(),
              AutomaticInsertionOutcome::copiedTargetUnavailable);
}

TEST(QuickDictationControllerTests, APasteNeedsAResultAndATarget) {
    QuickRig rig;
    auto controller = rig.makeController();
    controller->paste("nothing yet");
    EXPECT_FALSE(controller->hasPasteTask());
    EXPECT_FALSE(controller->canPaste());

    runToTheEnd(rig, *controller, "done");
    controller->cancel();
    controller->paste("after cancel");
    EXPECT_FALSE(controller->hasPasteTask());
    rig.settle();
    EXPECT_EQ(rig.targets->captured.at(0)->copies, std::vector<std::string>{"DONE"});
}

TEST(QuickDictationControllerTests, CanPasteOnlyIntoAnotherRunningApplication) {
    QuickRig rig;
    auto target = rig.targets->queue();
    auto controller = rig.makeController();
    runToTheEnd(rig, *controller, "words");
    EXPECT_TRUE(controller->canPaste());
    target->acceptsPaste = false; // quit, or this application was in front at the start
    EXPECT_FALSE(controller->canPaste());
}

TEST(QuickDictationControllerTests, PermissionStatusAsksForSpeechOnlyWithTheSystemEngine) {
    QuickRig rig;
    auto controller = rig.makeController();
    rig.settings->setSpeechEngine(SpeechEngineKind::appleSpeechAnalyzer);
    rig.permission = DictationPermission::speechDenied;
    EXPECT_EQ(controller->permissionStatus(), DictationPermission::speechDenied);
    rig.settings->setSpeechEngine(SpeechEngineKind::online);
    controller->permissionStatus();
    EXPECT_EQ(rig.permissionAsks, (std::vector<DictationPermissionRequirement>{
                                      DictationPermissionRequirement::microphoneAndSpeech,
                                      DictationPermissionRequirement::microphone}));
}

TEST(QuickDictationControllerTests, ObserversHearOfTheSessionsStateAndTheDriver) {
    QuickRig rig;
    rig.script("observed");
    auto controller = rig.makeController();
    using P = QuickDictationController::Property;
    int states = 0;
    int runs = 0;
    int outcomes = 0;
    auto a = controller->observe(P::sessionState, [&] { ++states; });
    auto b = controller->observe(P::driverRunning, [&] { ++runs; });
    auto c = controller->observe(P::automaticInsertionOutcome, [&] { ++outcomes; });
    controller->start(true);
    rig.settle();
    const int statesWhileListening = states;
    EXPECT_GE(statesWhileListening, 2); // the new session, then listening
    controller->driver().finish();
    rig.settle();
    EXPECT_GT(states, statesWhileListening);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(outcomes, 2); // inserting, inserted
}

} // namespace
} // namespace orlune::quicktest
