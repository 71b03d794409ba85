// Pauses, restarts and device interruptions of a take, and the gate that decides a pause.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Services/ScriptedInterruptionResume.hpp"
#include "OrluneFeatures/Session/ResumeGate.hpp"
#include "OrluneSpeech/Scripted/FakeSpeechTranscriber.hpp"
#include "tests/OrluneFeatures/Fakes/SessionRig.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace orlune {
namespace {

using testsupport::SessionRig;
using testsupport::threw;
using E = TranscriptEvent;
using S = testsupport::ScriptedTranscriber;
using Kind = RecordingPhase::Kind;

constexpr Duration kLimit = DictationSession::kDefaultPauseLimit;
constexpr Duration kMillisecond = Duration::milliseconds(1);

TEST(ResumeGateTests, TheFirstResolveWinsAndReachesTheWaiter) {
    ManualExecutor executor;
    auto resolvedFirst = std::make_shared<ResumeGate>();
    resolvedFirst->resolve(true);
    resolvedFirst->resolve(false);
    EXPECT_TRUE(runUntilIdle(executor, resolvedFirst->wait()));

    auto waitedFirst = std::make_shared<ResumeGate>();
    Handle<bool> waiter = spawn(executor, waitedFirst->wait());
    executor.runUntilIdle();
    EXPECT_FALSE(waiter.done());
    waitedFirst->resolve(true);
    executor.runUntilIdle();
    ASSERT_TRUE(waiter.done());
    EXPECT_TRUE(waiter.get());
}

TEST(ResumeGateTests, CancellingTheWaiterResolvesTheGateWithFalse) {
    ManualExecutor executor;
    auto gate = std::make_shared<ResumeGate>();
    Handle<bool> waiter = spawn(executor, gate->wait());
    executor.runUntilIdle();
    waiter.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(waiter.done());
    EXPECT_FALSE(waiter.get());
    EXPECT_EQ(gate->outcome(), false);
    gate->resolve(true); // too late
    EXPECT_EQ(gate->outcome(), false);
}

TEST(ResumeGateTests, ASecondWaiterAnswersFalseAndLeavesTheFirstWaiting) {
    ManualExecutor executor;
    auto gate = std::make_shared<ResumeGate>();
    Handle<bool> first = spawn(executor, gate->wait());
    executor.runUntilIdle();
    EXPECT_FALSE(runUntilIdle(executor, gate->wait()));
    EXPECT_FALSE(gate->outcome());
    gate->resolve(true);
    executor.runUntilIdle();
    EXPECT_TRUE(first.get());
}

TEST(ResumeGateTests, ResolveFromAnotherThreadWakesTheWaiterOnItsExecutor) {
    for (int round = 0; round < 50; ++round) {
        auto gate = std::make_shared<ResumeGate>();
        std::thread resolver([gate] { gate->resolve(true); });
        EXPECT_TRUE(runBlocking(gate->wait()));
        resolver.join();
    }
}

TEST(PauseTests, AUserPauseEndsTheTakeAtTheLimitWithTheHeldText) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("first part")), S::emit(E::volatile_("first part and more")),
               S::holdUntilStop()}});
    Handle<Dictation> take = rig.startAndSettle();
    rig.session->pause();
    rig.session->pause(); // stops the stream once
    EXPECT_EQ(rig.transcriber->stops, 1);
    rig.executor.runUntilIdle();
    EXPECT_EQ(rig.phase(), Kind::paused);
    EXPECT_TRUE(rig.session->isPausedByYou());
    EXPECT_TRUE(rig.session->pauses().gate);
    EXPECT_FALSE(rig.session->pauses().pending);
    EXPECT_TRUE(rig.session->resumeWait());
    EXPECT_EQ(rig.session->state().heldTranscript, "first part and more");

    rig.executor.advanceBy(kLimit - kMillisecond);
    EXPECT_EQ(rig.phase(), Kind::paused);
    rig.executor.advanceBy(kMillisecond);
    ASSERT_TRUE(take.done());
    const Dictation record = take.get();
    EXPECT_EQ(record.rawText, "first part and more");
    EXPECT_DOUBLE_EQ(record.duration.toSeconds(), 1800.0); // pauses count
    EXPECT_FALSE(rig.session->captureWasInterrupted());
    EXPECT_EQ(rig.session->resumeCount(), 0);
    EXPECT_FALSE(rig.session->isPausedByYou());
    EXPECT_FALSE(rig.session->pauses().gate);
    EXPECT_FALSE(rig.session->resumeWait());
    EXPECT_EQ(rig.phase(), Kind::done);
}

TEST(PauseTests, ResumeContinuesCaptureAndJoinsTheNewWords) {
    SessionRig rig;
    int beforeResumeCalls = 0;
    rig.make({{S::emit(E::finalized("one")), S::holdUntilStop()}, {S::emit(E::finalized("two"))}});
    rig.session->setBeforeResume([&beforeResumeCalls]() -> Task<void> {
        ++beforeResumeCalls;
        co_return;
    });
    Handle<Dictation> take = rig.startAndSettle();
    rig.session->pause();
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.phase(), Kind::paused);
    rig.executor.advanceBy(Duration::seconds(60));
    rig.session->resume();
    rig.executor.runUntilIdle();
    ASSERT_TRUE(take.done());
    EXPECT_EQ(take.get().rawText, "one two");
    EXPECT_EQ(rig.session->resumeCount(), 1);
    EXPECT_EQ(beforeResumeCalls, 1);
    EXPECT_EQ(rig.transcriber->beginRuns, 2);
    EXPECT_EQ(rig.transcriber->transcribes, 2);
    EXPECT_EQ(rig.session->state().cleanupSummary,
              "Continued after a pause \u00B7 Cleaned on-device \u00B7 1 fix");
}

TEST(PauseTests, ResumeWhileListeningRestartsTheStreamWithoutWaiting) {
    SessionRig rig;
    rig.make({{S::emit(E::volatile_("hello there")), S::holdUntilStop()},
              {S::emit(E::volatile_("again")), S::holdUntilStop()}});
    Handle<Dictation> take = rig.startAndSettle();
    rig.session->resume();
    rig.session->pause(); // refused while the restart is carried out
    rig.executor.runUntilIdle();
    EXPECT_EQ(rig.phase(), Kind::listening);
    EXPECT_EQ(rig.session->state().heldTranscript, "hello there");
    EXPECT_EQ(rig.session->state().liveTranscript, "hello there again");
    EXPECT_EQ(rig.session->resumeCount(), 1);
    EXPECT_FALSE(rig.session->pauses().restart);
    EXPECT_EQ(rig.transcriber->stops, 1);
    rig.session->finish();
    rig.executor.runUntilIdle();
    ASSERT_TRUE(take.done());
    // The volatile words before the restart survive; those after it never settled.
    EXPECT_EQ(take.get().rawText, "hello there");
}

TEST(PauseTests, ADeviceInterruptionThatDoesNotResumeEndsTheTakeAtOnce) {
    SessionRig rig;
    rig.make({{S::emit(E::volatile_("so far")), S::emit(E::interrupted("so far said"))}});
    Handle<Dictation> take = rig.startAndSettle();
    ASSERT_TRUE(take.done());
    EXPECT_EQ(take.get().rawText, "so far said");
    EXPECT_TRUE(rig.session->captureWasInterrupted());
    EXPECT_FALSE(rig.session->isPausedByYou());
    EXPECT_EQ(rig.session->state().cleanupSummary,
              "Stopped early by your device \u00B7 kept what you said \u00B7 Cleaned on-device "
              "\u00B7 1 fix");
}

TEST(PauseTests, ADeviceInterruptionResumesWhenTheServiceSaysSo) {
    SessionRig rig;
    rig.interruptionResume = std::make_shared<ScriptedInterruptionResume>(Duration::seconds(3));
    rig.make({{S::emit(E::interrupted("before"))}, {S::emit(E::finalized("after"))}});
    Handle<Dictation> take = rig.startAndSettle();
    EXPECT_EQ(rig.phase(), Kind::paused);
    EXPECT_FALSE(rig.session->isPausedByYou());
    // No pause limit of the session's own after an interruption.
    rig.executor.advanceBy(Duration::seconds(3) - kMillisecond);
    EXPECT_EQ(rig.phase(), Kind::paused);
    rig.executor.advanceBy(kMillisecond);
    ASSERT_TRUE(take.done());
    EXPECT_EQ(take.get().rawText, "before after");
    EXPECT_FALSE(rig.session->captureWasInterrupted());
    EXPECT_EQ(rig.session->resumeCount(), 1);
}

TEST(PauseTests, AnInterruptionAfterFinishAnswersFalseAtOnce) {
    SessionRig rig;
    rig.interruptionResume = std::make_shared<ScriptedInterruptionResume>(Duration::seconds(3));
    rig.make({{S::emit(E::finalized("words")), S::holdUntilStop(),
               S::emit(E::interrupted("words cut"))}});
    Handle<Dictation> take = rig.startAndSettle();
    rig.session->finish();
    rig.executor.runUntilIdle();
    ASSERT_TRUE(take.done());
    EXPECT_TRUE(rig.session->captureWasInterrupted());
    EXPECT_EQ(take.get().rawText, "words cut");
}

TEST(PauseTests, FinishDuringAPauseEndsTheTakeWithTheHeldText) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("keep me")), S::holdUntilStop()}});
    Handle<Dictation> take = rig.startAndSettle();
    rig.session->pause();
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.phase(), Kind::paused);
    rig.session->finish();
    rig.session->resume(); // a simultaneous resume does not win over finish
    rig.executor.runUntilIdle();
    ASSERT_TRUE(take.done());
    EXPECT_EQ(take.get().rawText, "keep me");
    EXPECT_EQ(rig.session->resumeCount(), 0);
    EXPECT_EQ(rig.transcriber->transcribes, 1);
}

TEST(PauseTests, PauseAndResumeOutsideTheirPhasesDoNothing) {
    SessionRig rig;
    rig.make({{S::emit(E::transcribing()), S::holdUntilStop()}});
    rig.session->pause(); // idle
    rig.session->resume();
    EXPECT_EQ(rig.transcriber->stops, 0);
    Handle<Dictation> take = rig.startAndSettle();
    ASSERT_EQ(rig.phase(), Kind::transcribing);
    rig.session->pause();
    rig.session->resume();
    EXPECT_EQ(rig.transcriber->stops, 0);
    EXPECT_FALSE(rig.session->pauses().pending || rig.session->pauses().restart);
    rig.session->finish();
    rig.executor.runUntilIdle();
    EXPECT_TRUE(take.done());
}

// An interruption that arrives while a restart is being carried out spends the restart too:
// otherwise the take could never be paused again.
TEST(PauseTests, AnInterruptionDuringARestartLeavesNoStaleRequest) {
    SessionRig rig;
    rig.interruptionResume = std::make_shared<ScriptedInterruptionResume>(Duration::seconds(1));
    rig.make({{S::emit(E::volatile_("a")), S::holdUntilStop(), S::emit(E::interrupted("a b"))},
              {S::emit(E::finalized("c")), S::holdUntilStop()},
              {S::emit(E::finalized("d"))}});
    Handle<Dictation> take = rig.startAndSettle();
    rig.session->resume(); // restart asked
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.phase(), Kind::paused); // the interruption won
    rig.executor.advanceBy(Duration::seconds(1));
    ASSERT_EQ(rig.phase(), Kind::listening);
    EXPECT_FALSE(rig.session->pauses().restart);
    rig.session->pause();
    rig.executor.runUntilIdle();
    EXPECT_EQ(rig.phase(), Kind::paused);
    EXPECT_TRUE(rig.session->isPausedByYou());
    rig.session->resume();
    rig.executor.runUntilIdle();
    ASSERT_TRUE(take.done());
    EXPECT_EQ(take.get().rawText, "a b c d");
    EXPECT_EQ(rig.session->resumeCount(), 2);
}

// The project's scripted transcriber: its first segment ends interrupted after two words, the
// device lets capture resume a second later, and the second segment plays the rest.
TEST(PauseTests, AScriptedTakeInterruptedAndResumedKeepsEveryWord) {
    SessionRig rig;
    rig.interruptionResume = std::make_shared<ScriptedInterruptionResume>(Duration::seconds(1));
    rig.make({});
    auto fake = std::make_shared<FakeSpeechTranscriber>(FakeSpeechTranscriber::fromScript(
        rig.executor, "send the draft to Ada", std::chrono::milliseconds(100), 2));
    rig.session = std::make_shared<DictationSession>(
        DictationSession::Parts{.transcriber = fake,
                                .refiner = rig.refiner,
                                .store = rig.store,
                                .locale = "en-US",
                                .clock = rig.clock,
                                .recorder = rig.recorder,
                                .audioStore = rig.audioStore,
                                .interruptionResume = rig.interruptionResume});
    Handle<Dictation> take = rig.startAndSettle();
    rig.executor.advanceBy(Duration::milliseconds(300));
    EXPECT_EQ(rig.phase(), Kind::paused);
    EXPECT_EQ(rig.session->state().heldTranscript, "send the");
    rig.executor.advanceBy(Duration::seconds(1));
    EXPECT_EQ(rig.phase(), Kind::listening);
    EXPECT_EQ(rig.session->state().liveTranscript, "send the");
    rig.executor.advanceBy(Duration::milliseconds(200));
    EXPECT_EQ(rig.session->state().liveTranscript, "send the draft to");
    rig.executor.advanceBy(Duration::seconds(1));
    ASSERT_TRUE(take.done());
    const Dictation record = take.get();
    EXPECT_EQ(record.rawText, "send the draft to Ada");
    EXPECT_EQ(record.cleanedText, "SEND THE DRAFT TO ADA");
    EXPECT_EQ(record.engine, TranscriptionEngine::fake);
    EXPECT_EQ(rig.session->resumeCount(), 1);
    EXPECT_FALSE(rig.session->captureWasInterrupted());
    EXPECT_EQ(rig.stored().size(), 1U);
}

TEST(PauseTests, EveryTakeStartsWithFreshPauseFlagsAndTheSameLimit) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("one")), S::holdUntilStop()}, {S::emit(E::finalized("two"))}});
    Handle<Dictation> first = rig.startAndSettle();
    rig.session->pause();
    rig.executor.runUntilIdle();
    rig.executor.advanceBy(kLimit);
    ASSERT_TRUE(first.done());
    rig.session->reset();
    Handle<Dictation> second = rig.startAndSettle();
    ASSERT_TRUE(second.done());
    const PauseState& pauses = rig.session->pauses();
    EXPECT_FALSE(pauses.pending || pauses.restart || pauses.byYou || pauses.gate);
    EXPECT_EQ(pauses.limit, kLimit);
    EXPECT_EQ(rig.session->resumeCount(), 0);
}

TEST(PauseTests, CancellingAPausedTakeAbandonsIt) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("gone")), S::holdUntilStop()}});
    Handle<Dictation> take = rig.startAndSettle();
    rig.session->pause();
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.phase(), Kind::paused);
    take.cancel();
    rig.executor.runUntilIdle();
    ASSERT_TRUE(take.done());
    EXPECT_TRUE(threw<Cancelled>(take));
    EXPECT_EQ(rig.session->state(), RecordingState{});
    EXPECT_EQ(rig.audioFiles(), 0U);
    EXPECT_TRUE(rig.stored().empty());
}

} // namespace
} // namespace orlune
