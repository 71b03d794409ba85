// Finishing a take: polishing, the cleanup summary, saving, and what survives a failure or a
// cancellation half-way.

#include "tests/OrluneFeatures/Fakes/SessionRig.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orlune {
namespace {

using testsupport::SessionRig;
using testsupport::threw;
using E = TranscriptEvent;
using S = testsupport::ScriptedTranscriber;
using Kind = RecordingPhase::Kind;

constexpr const char* kPolishFailed = "Couldn't polish \u00B7 kept your spoken words";

TEST(FinishingTests, APolishingFailureKeepsTheSpokenWords) {
    SessionRig rig;
    rig.refiner->error = std::make_exception_ptr(std::runtime_error("model crashed"));
    rig.make({{S::emit(E::finalized("keep these words"))}});
    Handle<Dictation> take = rig.startAndSettle();
    ASSERT_TRUE(take.done());
    const Dictation record = take.get();
    EXPECT_EQ(record.cleanedText, record.rawText);
    EXPECT_EQ(rig.session->state().cleanupSummary, kPolishFailed);
    EXPECT_EQ(rig.phase(), Kind::done);
    EXPECT_EQ(rig.stored().size(), 1U);
}

TEST(FinishingTests, SummaryPrefixes) {
    struct Case {
        const char* name;
        TranscriptionEngine engine;
        std::optional<std::string> engineName;
        int pauses;
        std::string expected;
    };
    const std::string polished = "Cleaned on-device \u00B7 1 fix";
    const Case cases[] = {
        {"plain", TranscriptionEngine::fake, std::nullopt, 0, polished},
        {"online without a name, one pause", TranscriptionEngine::onlineAPI, std::nullopt, 1,
         "Continued after a pause \u00B7 Transcribed with API speech \u00B7 " + polished},
        {"online with an empty name", TranscriptionEngine::onlineAPI, "", 0,
         "Transcribed with API speech \u00B7 " + polished},
        {"online with a name", TranscriptionEngine::onlineAPI, "OpenAI-compatible API", 0,
         "Transcribed with OpenAI-compatible API \u00B7 " + polished},
        {"three pauses", TranscriptionEngine::fake, std::nullopt, 3,
         "Continued after 3 pauses \u00B7 " + polished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        std::vector<S::Run> runs;
        for (int i = 0; i < c.pauses; ++i) {
            runs.push_back({S::emit(E::finalized("w")), S::holdUntilStop()});
        }
        runs.push_back({S::emit(E::finalized("end"))});
        rig.make(runs, c.engine, true, c.engineName);
        Handle<Dictation> take = rig.startAndSettle();
        for (int i = 0; i < c.pauses; ++i) {
            rig.session->pause();
            rig.executor.runUntilIdle();
            rig.session->resume();
            rig.executor.runUntilIdle();
        }
        ASSERT_TRUE(take.done());
        EXPECT_EQ(rig.session->state().cleanupSummary, c.expected);
    }
}

TEST(FinishingTests, AnInterruptionGoesBeforeThePauseCount) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("a")), S::holdUntilStop()}, {S::emit(E::interrupted("b"))}},
             TranscriptionEngine::onlineAPI);
    Handle<Dictation> take = rig.startAndSettle();
    rig.session->pause();
    rig.executor.runUntilIdle();
    rig.session->resume();
    rig.executor.runUntilIdle();
    ASSERT_TRUE(take.done());
    EXPECT_EQ(rig.session->resumeCount(), 1);
    EXPECT_EQ(rig.session->state().cleanupSummary,
              "Stopped early by your device \u00B7 kept what you said \u00B7 Transcribed with "
              "API speech \u00B7 Cleaned on-device \u00B7 1 fix");
}

TEST(FinishingTests, AKeptMidStreamTakeIgnoresPausesAndInterruptionsInItsSummary) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("a")), S::holdUntilStop()},
              {S::emit(E::finalized("b")), S::fail(std::runtime_error("gone"))}});
    Handle<Dictation> take = rig.startAndSettle();
    rig.session->pause();
    rig.executor.runUntilIdle();
    rig.session->resume();
    rig.executor.runUntilIdle();
    ASSERT_TRUE(take.done());
    EXPECT_EQ(rig.session->resumeCount(), 1);
    EXPECT_EQ(rig.session->state().cleanupSummary,
              "Connection dropped \u00B7 kept what you said \u00B7 gone");
    EXPECT_EQ(take.get().rawText, "a b");
}

TEST(FinishingTests, ABlankPolishedTextOfRealWordsFallsBackToTheWords) {
    SessionRig rig;
    rig.refiner->answer = [](const std::string&) { return RefinedText{" \n "}; };
    rig.make({{S::emit(E::finalized("um uh well"))}});
    Handle<Dictation> take = rig.startAndSettle();
    ASSERT_TRUE(take.done());
    EXPECT_EQ(rig.phase(), Kind::done);
    EXPECT_EQ(take.get().cleanedText, "um uh well");
    EXPECT_EQ(rig.session->state().finalText, "um uh well");
    EXPECT_EQ(rig.session->state().cleanupSummary, kPolishFailed);
    EXPECT_EQ(rig.stored().size(), 1U);
    EXPECT_EQ(rig.audioFiles(), 1U);
}

TEST(FinishingTests, NothingToSaveFailsWithNoSpeechAndDeletesTheAudio) {
    SessionRig rig;
    rig.refiner->answer = [](const std::string&) { return RefinedText{" \n "}; };
    rig.make({{S::emit(E::finalized("  \n "))}});
    Handle<Dictation> take = rig.startAndSettle();
    ASSERT_TRUE(take.done());
    EXPECT_NO_THROW(take.get()); // returns normally: the phase tells
    EXPECT_EQ(rig.session->state().phase, RecordingPhase::failed(OrluneError::noSpeechDetected()));
    EXPECT_TRUE(rig.stored().empty());
    EXPECT_EQ(rig.audioFiles(), 0U);
    EXPECT_FALSE(rig.session->lastRecordedAudio());
    EXPECT_FALSE(rig.session->lastDictation());
}

// A locked or full library must not cost the user the recording.
TEST(FinishingTests, AStoreFailureKeepsTheAudioAndReachesTheCaller) {
    SessionRig rig;
    rig.store->saveError = std::make_exception_ptr(std::runtime_error("database is locked"));
    rig.make({{S::emit(E::finalized("important words"))}});
    Handle<Dictation> take = rig.startAndSettle();
    ASSERT_TRUE(take.done());
    EXPECT_TRUE(threw<std::runtime_error>(take));
    EXPECT_EQ(rig.session->state().phase,
              RecordingPhase::failed(OrluneError::storeFailed("database is locked")));
    EXPECT_EQ(rig.session->state().finalText, "IMPORTANT WORDS");
    EXPECT_FALSE(rig.session->lastDictation());
    ASSERT_TRUE(rig.session->lastRecordedAudio());
    EXPECT_TRUE(rig.audioStore->fileExists(*rig.session->lastRecordedAudio()));
    EXPECT_EQ(rig.audioFiles(), 1U);
}

// The text is polished and handed out while the recording still closes; the record waits for
// the audio and keeps it. A take cancelled meanwhile still deletes the file once it is closed.
TEST(FinishingTests, TheTextIsReadyWhileTheRecordingCloses) {
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled while the recording closes" : "closed and saved");
        SessionRig rig;
        rig.recorder->holdStop = true;
        rig.make({{S::emit(E::finalized("ready words"))}});
        Handle<Dictation> take = rig.startAndSettle();
        ASSERT_FALSE(take.done());
        EXPECT_EQ(rig.session->readyText(), "READY WORDS");
        EXPECT_EQ(rig.session->state().finalText, "READY WORDS");
        EXPECT_TRUE(rig.stored().empty());
        EXPECT_FALSE(rig.session->lastRecordedAudio());
        EXPECT_EQ(rig.audioFiles(), 1U);
        if (cancelled) {
            take.cancel();
            rig.executor.runUntilIdle();
        }
        rig.recorder->releaseStop();
        rig.executor.runUntilIdle();
        ASSERT_TRUE(take.done());
        if (cancelled) {
            EXPECT_TRUE(threw<Cancelled>(take));
            EXPECT_TRUE(rig.stored().empty());
            EXPECT_EQ(rig.audioFiles(), 0U);
            EXPECT_FALSE(rig.session->lastRecordedAudio());
        } else {
            const Dictation record = take.get();
            ASSERT_TRUE(record.audio);
            EXPECT_EQ(rig.session->lastRecordedAudio(), record.audio);
            ASSERT_EQ(rig.stored().size(), 1U);
            EXPECT_EQ(rig.stored()[0].audio, record.audio);
            EXPECT_TRUE(rig.audioStore->fileExists(*record.audio));
        }
    }
}

TEST(FinishingTests, CancellingWhileSavingRollsTheRecordBack) {
    for (const bool storeThrowsCancelled : {false, true}) {
        SCOPED_TRACE(storeThrowsCancelled ? "the store raises the cancellation"
                                          : "the save returns, then the task is found cancelled");
        SessionRig rig;
        rig.make({{S::emit(E::finalized("first take"))}, {S::emit(E::finalized("second"))}});
        ASSERT_TRUE(rig.startAndSettle().done());
        const std::optional<Dictation> previous = rig.session->lastDictation();
        rig.session->reset();
        rig.store->holdSaves = true;
        rig.store->cancellableHold = storeThrowsCancelled;
        Handle<Dictation> take = rig.startAndSettle();
        ASSERT_TRUE(rig.store->isHolding());
        EXPECT_EQ(rig.phase(), Kind::finalizing);
        EXPECT_EQ(rig.stored().size(), 2U); // stored, not yet returned
        take.cancel();
        rig.store->release();
        rig.executor.runUntilIdle();
        ASSERT_TRUE(take.done());
        EXPECT_TRUE(threw<Cancelled>(take));
        EXPECT_EQ(rig.stored(), std::vector<Dictation>{*previous});
        EXPECT_EQ(rig.session->state(), RecordingState{});
        EXPECT_FALSE(rig.session->lastDictation());
        EXPECT_FALSE(rig.session->lastRecordedAudio());
        EXPECT_EQ(rig.audioFiles(), 1U); // the first take's file only
    }
}

TEST(FinishingTests, AFailedRollbackKeepsTheRecordAndItsAudio) {
    SessionRig rig;
    rig.store->holdSaves = true;
    rig.store->deleteError = std::make_exception_ptr(std::runtime_error("disk I/O error"));
    rig.make({{S::emit(E::finalized("still stored"))}});
    Handle<Dictation> take = rig.startAndSettle();
    take.cancel();
    rig.store->release();
    rig.executor.runUntilIdle();
    ASSERT_TRUE(take.done());
    EXPECT_TRUE(threw<std::runtime_error>(take));
    EXPECT_EQ(rig.session->state().phase,
              RecordingPhase::failed(OrluneError::storeFailed("disk I/O error")));
    ASSERT_EQ(rig.stored().size(), 1U);
    EXPECT_EQ(rig.session->lastDictation(), rig.stored().front());
    EXPECT_EQ(rig.audioFiles(), 1U);
    EXPECT_TRUE(rig.session->lastRecordedAudio());
}

TEST(FinishingTests, CancellingWhilePolishingSavesNothing) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("first"))}, {S::emit(E::finalized("second"))}});
    ASSERT_TRUE(rig.startAndSettle().done());
    const std::optional<Dictation> previous = rig.session->lastDictation();
    rig.session->reset();
    rig.refiner->delay = Duration::seconds(2);
    Handle<Dictation> take = rig.startAndSettle();
    EXPECT_EQ(rig.phase(), Kind::finalizing);
    take.cancel();
    rig.executor.runUntilIdle();
    ASSERT_TRUE(take.done());
    EXPECT_TRUE(threw<Cancelled>(take));
    EXPECT_EQ(rig.session->state(), RecordingState{});
    EXPECT_EQ(rig.session->lastDictation(), previous); // cancelled before saving
    EXPECT_FALSE(rig.session->lastRecordedAudio());
    EXPECT_EQ(rig.stored().size(), 1U);
    EXPECT_EQ(rig.audioFiles(), 1U);
}

TEST(FinishingTests, FinishEndsTheTakeOnceTheStreamCloses) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("done talking")), S::holdUntilStop(),
               S::emit(E::finalized("done talking now"), Duration::seconds(1))}});
    Handle<Dictation> take = rig.startAndSettle();
    rig.session->finish();
    EXPECT_TRUE(rig.session->stopRequested());
    rig.executor.runUntilIdle();
    EXPECT_FALSE(take.done()); // the engine still delivers what it has
    rig.executor.advanceBy(Duration::seconds(1));
    ASSERT_TRUE(take.done());
    EXPECT_EQ(take.get().rawText, "done talking now");
    rig.session->finish(); // after the stream ended: nothing more happens
    rig.executor.runUntilIdle();
    EXPECT_EQ(rig.phase(), Kind::done);
}

TEST(FinishingTests, ResetAfterATakeKeepsTheRecord) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("kept"))}});
    Handle<Dictation> take = rig.startAndSettle();
    ASSERT_EQ(rig.phase(), Kind::done);
    rig.session->reset();
    EXPECT_EQ(rig.session->state(), RecordingState{});
    EXPECT_EQ(rig.session->lastDictation(), take.get());
    EXPECT_TRUE(rig.session->lastRecordedAudio());
    EXPECT_TRUE(rig.session->startedAt());
}

// Reset during a live take abandons it: the take cannot go on under the reset state and later
// fail as "no speech", deleting the audio the user meant to keep or to throw away knowingly.
TEST(FinishingTests, ResetDuringALiveTakeCancelsIt) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("half a sentence")), S::holdUntilStop(),
               S::emit(E::finalized("half a sentence more"))},
              {S::emit(E::finalized("next take"))}});
    Handle<Dictation> take = rig.startAndSettle();
    rig.session->reset();
    EXPECT_EQ(rig.session->state(), RecordingState{});
    rig.executor.runUntilIdle();
    ASSERT_TRUE(take.done());
    EXPECT_TRUE(threw<Cancelled>(take));
    EXPECT_EQ(rig.session->state(), RecordingState{});
    EXPECT_TRUE(rig.stored().empty());
    EXPECT_EQ(rig.audioFiles(), 0U);
    EXPECT_TRUE(rig.refiner->texts.empty());

    // The session serves the next take.
    Handle<Dictation> next = rig.startAndSettle();
    ASSERT_TRUE(next.done());
    EXPECT_EQ(next.get().rawText, "next take");
    EXPECT_EQ(rig.phase(), Kind::done);
}

} // namespace
} // namespace orlune
