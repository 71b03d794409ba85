// Starting a take, the capture loop and how a stream's end or failure becomes the take's text.

#include "Core/Transcription/OnlineTranscriptionError.hpp"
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
using Property = DictationSession::Property;

constexpr Duration kSecond = Duration::seconds(1);

// Follows one take from start to saved record. The script emits a volatile text after one second
// and the final text one second later, so the manual clock decides when each step happens.
TEST(DictationSessionTests, NormalTakeIsPolishedSavedAndKeepsItsAudio) {
    SessionRig rig;
    rig.make(
        {{S::emit(E::volatile_("hello"), kSecond), S::emit(E::finalized("hello world"), kSecond)}});
    // Settling does not let the first scripted second pass, so the take is still listening when
    // this returns.
    Handle<Dictation> take = rig.startAndSettle();
    EXPECT_EQ(rig.phase(), Kind::listening);
    EXPECT_EQ(rig.recorder->starts, 1); // audio is written before the first stream is asked for
    EXPECT_EQ(rig.transcriber->beginRuns, 1);
    EXPECT_EQ(rig.transcriber->locales, std::vector<std::string>{"en-US"});
    EXPECT_EQ(rig.transcriber->vocabularies.front(), std::vector<std::string>{"Orlune"});

    // At one second only the volatile text has arrived: it is shown live but is not yet final
    // text.
    rig.executor.advanceBy(kSecond);
    EXPECT_EQ(rig.session->state().liveTranscript, "hello");
    EXPECT_EQ(rig.session->state().finalText, "");
    rig.executor.advanceBy(kSecond);

    ASSERT_TRUE(take.done());
    const Dictation record = take.get();
    EXPECT_EQ(rig.phase(), Kind::done);
    EXPECT_EQ(record.rawText, "hello world");
    // The fake refiner answers in capitals, which makes raw and cleaned text easy to tell apart.
    EXPECT_EQ(record.cleanedText, "HELLO WORLD");
    EXPECT_EQ(record.localeIdentifier, "en-US");
    EXPECT_EQ(record.engine, TranscriptionEngine::fake);
    EXPECT_EQ(record.createdAt, *rig.session->startedAt());
    // The take's length follows the clock, two steps of one second. The audio's 2.5 seconds come
    // from the recording itself, so the two values need not agree.
    EXPECT_DOUBLE_EQ(record.duration.toSeconds(), 2.0);
    ASSERT_TRUE(record.audio);
    EXPECT_DOUBLE_EQ(record.audio->durationSeconds(), 2.5);
    EXPECT_FALSE(record.title || record.folderID || record.rewriteDecision || record.pinned);
    EXPECT_EQ(rig.session->lastDictation(), record);
    EXPECT_EQ(rig.session->lastRecordedAudio(), record.audio);
    EXPECT_EQ(rig.session->state().finalText, "HELLO WORLD");
    EXPECT_EQ(rig.session->state().cleanupSummary, "Cleaned on-device \u00B7 1 fix");
    EXPECT_EQ(rig.refiner->texts, std::vector<std::string>{"hello world"});
    EXPECT_EQ(rig.refiner->styles, std::vector<std::string>{"standard"});
    EXPECT_EQ(rig.stored(), std::vector<Dictation>{record});
    EXPECT_EQ(rig.audioFiles(), 1U);
}

// Each final text replaces the one before it and is not appended. After "one" and then "one two
// three", the raw text is "one two three", with no doubled words.
TEST(DictationSessionTests, RawTranscriptIsTheFinalTextWhenTheStreamEnds) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("one")), S::emit(E::transcribing()),
               S::emit(E::volatile_("one two")), S::emit(E::finalized("one two three"))}});
    Handle<Dictation> take = rig.startAndSettle();
    ASSERT_TRUE(take.done());
    EXPECT_EQ(take.get().rawText, "one two three");
}

// Volatile text is provisional and never becomes the record's text. The take's handle still
// completes with an empty record instead of throwing, so a caller has to look at the phase to see
// that no speech was found.
TEST(DictationSessionTests, VolatileTextAloneGivesNoSpeech) {
    SessionRig rig;
    rig.make({{S::emit(E::volatile_("maybe")), S::emit(E::volatile_("maybe this"))}});
    Handle<Dictation> take = rig.startAndSettle();
    ASSERT_TRUE(take.done());
    EXPECT_EQ(take.get().rawText, ""); // returned, not saved
    EXPECT_EQ(rig.session->state().phase, RecordingPhase::failed(OrluneError::noSpeechDetected()));
    EXPECT_TRUE(rig.stored().empty());
    EXPECT_EQ(rig.audioFiles(), 0U);
    EXPECT_FALSE(rig.session->lastDictation());
}

// Once some final text exists, a failing stream no longer fails the take: the text is saved with
// its audio, and the cause appears only in the summary. This holds whatever the error's type is.
TEST(DictationSessionTests, MidStreamFailureAfterTextKeepsTheTextAndSaysWhatFailed) {
    // Pairs an error with the words the summary must end in. An ordinary exception contributes its
    // own message.
    struct Case {
        const char* name;
        S::Step failure;
        const char* what;
    };
    const Case cases[] = {
        {"online", S::fail(OnlineTranscriptionError(OnlineTranscriptionError::Kind::network)),
         "Could not reach the transcription API. Check your connection."},
        {"any error", S::fail(std::runtime_error("the decoder stopped")), "the decoder stopped"},
        {"device", S::fail(OrluneError::recordingInterrupted()), "Recording was interrupted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        // The final text "  hello  " is kept as "hello". The volatile "hello the" that followed it
        // is lost, because only final text is kept.
        rig.make(
            {{S::emit(E::finalized("  hello  ")), S::emit(E::volatile_("hello the")), c.failure}});
        Handle<Dictation> take = rig.startAndSettle();
        ASSERT_TRUE(take.done());
        const Dictation record = take.get();
        EXPECT_EQ(record.rawText, "hello");     // trimmed
        EXPECT_EQ(record.cleanedText, "hello"); // the refiner is not asked
        EXPECT_TRUE(rig.refiner->texts.empty());
        EXPECT_TRUE(rig.session->captureRecoveredFromMidStreamFailure());
        ASSERT_TRUE(rig.session->midStreamFailure());
        // Starts from a std::string because two character pointers cannot be added.
        EXPECT_EQ(rig.session->state().cleanupSummary,
                  std::string("Connection dropped \u00B7 kept what you said \u00B7 ") + c.what);
        EXPECT_EQ(rig.phase(), Kind::done);
        EXPECT_EQ(rig.stored().size(), 1U);
        EXPECT_EQ(rig.audioFiles(), 1U);
    }
}

// The counterpart of the case above: with no usable final text, an error ends the take as failed
// and its recording is removed.
TEST(DictationSessionTests, FailureBeforeAnyFinalTextFailsTheTakeAndDeletesItsAudio) {
    // Pairs the stream's error with the error shown in the phase. An OrluneError is shown
    // unchanged; the others are wrapped as an unavailable transcriber with their message.
    struct Case {
        const char* name;
        S::Step failure;
        OrluneError shown;
    };
    const Case cases[] = {
        {"OrluneError passes through", S::fail(OrluneError::modelAssetMissing("fr-FR")),
         OrluneError::modelAssetMissing("fr-FR")},
        {"online error by its text",
         S::fail(OnlineTranscriptionError(OnlineTranscriptionError::Kind::network)),
         OrluneError::transcriberUnavailable(
             "Could not reach the transcription API. Check your connection.")},
        {"any other error by its description", S::fail(std::runtime_error("no decoder")),
         OrluneError::transcriberUnavailable("no decoder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        // A final text does arrive here, but it is only spaces. Trimmed, it is empty, so it does
        // not count as something worth keeping.
        rig.make({{S::emit(E::volatile_("hel")), S::emit(E::finalized("   ")), c.failure}});
        Handle<Dictation> take = rig.startAndSettle();
        ASSERT_TRUE(take.done());
        EXPECT_EQ(rig.session->state().phase, RecordingPhase::failed(c.shown));
        // The final event has replaced the volatile "hel" in the live text, and the failure does
        // not clear it.
        EXPECT_EQ(rig.session->state().liveTranscript, "   "); // texts kept
        EXPECT_FALSE(rig.session->captureRecoveredFromMidStreamFailure());
        EXPECT_EQ(rig.recorder->stopsCalled, 1);
        EXPECT_EQ(rig.audioFiles(), 0U);
        EXPECT_TRUE(rig.stored().empty());
        EXPECT_TRUE(rig.refiner->texts.empty());
    }
    // The caller gets the stream's own error.
    SessionRig rig;
    // Only the phase shows the wrapped error. The take's handle throws the original type, so
    // callers can still tell errors apart.
    rig.make({{S::fail(std::runtime_error("no decoder"))}});
    Handle<Dictation> take = rig.startAndSettle();
    EXPECT_TRUE(threw<std::runtime_error>(take));
}

TEST(DictationSessionTests, CancellingWhileListeningLeavesNothingBehind) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("secret")), S::holdUntilStop()}});
    Handle<Dictation> take = rig.startAndSettle();
    EXPECT_EQ(rig.phase(), Kind::listening);
    // The audio file exists while listening, so the later count of 0 means it was deleted and not
    // that it was never written.
    EXPECT_EQ(rig.audioFiles(), 1U);
    // Cancelling only asks the take to stop; its clean-up runs when the executor is drained.
    take.cancel();
    rig.executor.runUntilIdle();
    ASSERT_TRUE(take.done());
    EXPECT_TRUE(threw<Cancelled>(take));
    // Equal to a freshly made state, so the text "secret" is gone from the live and final text
    // too.
    EXPECT_EQ(rig.session->state(), RecordingState{});
    EXPECT_EQ(rig.audioFiles(), 0U);
    EXPECT_TRUE(rig.stored().empty());
    EXPECT_TRUE(rig.refiner->texts.empty());
}

// A take may start only from idle. A finished session is not idle until it is reset, so the first
// refusal happens in the done phase and the second while listening.
TEST(DictationSessionTests, StartOutsideIdleIsRefusedAndChangesNothing) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("first take"))}});
    Handle<Dictation> first = rig.startAndSettle();
    ASSERT_EQ(rig.phase(), Kind::done);
    // Kept to show that the refused start leaves the finished take's texts and phase as they were.
    const RecordingState before = rig.session->state();
    Handle<Dictation> second = rig.startAndSettle();
    EXPECT_TRUE(threw<Cancelled>(second));
    EXPECT_EQ(rig.session->state(), before);
    EXPECT_EQ(rig.session->lastDictation(), first.get());
    EXPECT_EQ(rig.transcriber->transcribes, 1);

    // While a take runs, a second start is refused as well.
    rig.session->reset();
    // The single scripted run was used by the first take. This one stays in listening, which gives
    // the next start a running take to collide with.
    Handle<Dictation> running = rig.startAndSettle();
    Handle<Dictation> again = rig.startAndSettle();
    EXPECT_TRUE(threw<Cancelled>(again));
    EXPECT_EQ(rig.phase(), Kind::listening);
    EXPECT_FALSE(running.done());
}

TEST(DictationSessionTests, WithoutARecorderNoAudioIsKeptOrDeleted) {
    SessionRig rig;
    // The last argument leaves the session without a recorder; the rig still has its fake, whose
    // counters must stay at 0.
    rig.make({{S::emit(E::finalized("no audio here"))}}, TranscriptionEngine::fake, false);
    Handle<Dictation> take = rig.startAndSettle();
    ASSERT_TRUE(take.done());
    EXPECT_FALSE(take.get().audio);
    EXPECT_FALSE(rig.session->lastRecordedAudio());
    EXPECT_EQ(rig.recorder->starts, 0);

    SessionRig failing;
    // The failure path normally stops the recorder and deletes the file, so it too must cope with
    // having none.
    failing.make({{S::fail(std::runtime_error("x"))}}, TranscriptionEngine::fake, false);
    Handle<Dictation> failed = failing.startAndSettle();
    EXPECT_TRUE(threw<std::runtime_error>(failed));
    EXPECT_EQ(failing.recorder->stopsCalled, 0);
}

TEST(DictationSessionTests, ObservedPropertiesNotifyOnlyOnChange) {
    SessionRig rig;
    rig.make({{S::emit(E::volatile_("a")), S::emit(E::volatile_("a")), S::emit(E::volatile_("a")),
               S::emit(E::finalized("a"))}});
    // Sent before any take, this stop request is cleared when the take starts and does not end it,
    // as the complete take below shows.
    rig.session->finish(); // idle: stopRequested false -> true
    rig.session->finish(); // no change
    EXPECT_EQ(rig.count(Property::stopRequested), 1U);
    // Leaves only the notifications of the take itself for the counts below.
    rig.changes.clear();
    Handle<Dictation> take = rig.startAndSettle();
    ASSERT_TRUE(take.done());
    // listening, volatile "a" (the two repeats are silent), finalized, finalizing, cleaned,
    // summarized, done.
    EXPECT_EQ(rig.count(Property::state), 7U);
    EXPECT_EQ(rig.count(Property::resumeCount), 0U);   // 0 -> 0
    EXPECT_EQ(rig.count(Property::stopRequested), 1U); // true -> false at the start
    EXPECT_EQ(rig.count(Property::startedAt), 1U);
    EXPECT_EQ(rig.count(Property::lastDictation), 1U);
    EXPECT_EQ(rig.count(Property::pauses), 1U); // replaced at the start, always told
}

TEST(DictationSessionTests, InterruptionObservingSpansTheWholeTake) {
    // Counts how often observing begins and ends. Waiting for a resume answers false at once, so
    // no take can hang on it.
    struct CountingResume final : InterruptionResuming {
        int starts = 0;
        int stops = 0;
        void startObserving() override { ++starts; }
        void stopObserving() override { ++stops; }
        Task<bool> waitForResume() override { co_return false; }
    };
    // Both outcomes are needed: a failing take leaves by another path and must still stop
    // observing exactly once.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing take" : "normal take");
        SessionRig rig;
        auto resume = std::make_shared<CountingResume>();
        // Replaced before make, so that the session built there uses the counting version.
        rig.interruptionResume = resume;
        rig.make({fails ? S::Run{S::fail(std::runtime_error("x"))}
                        : S::Run{S::emit(E::finalized("fine"))}});
        rig.startAndSettle();
        EXPECT_EQ(resume->starts, 1);
        EXPECT_EQ(resume->stops, 1);
    }
}

} // namespace
} // namespace orlune
