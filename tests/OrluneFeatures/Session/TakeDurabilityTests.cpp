// What a take leaves on disk while it runs, for a process that dies before the take is saved:
// the words heard so far beside the recording, and a recording finished as soon as the take is.

#include "tests/OrluneFeatures/Fakes/SessionRig.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orlune {
namespace {

using testsupport::SessionRig;
using E = TranscriptEvent;
using S = testsupport::ScriptedTranscriber;
using Kind = RecordingPhase::Kind;

// A session whose words are kept beside the rig's recordings.
struct KeptWords {
    SessionRig rig;
    std::shared_ptr<TakeTranscripts> transcripts =
        std::make_shared<TakeTranscripts>(rig.audioStore->directory());

    DictationSession& make(std::vector<S::Run> runs) {
        rig.transcriber = std::make_shared<S>(rig.executor, std::move(runs));
        rig.session = std::make_shared<DictationSession>(DictationSession::Parts{
            .transcriber = rig.transcriber,
            .refiner = rig.refiner,
            .store = rig.store,
            .locale = "en-US",
            .vocabulary = {},
            .clock = rig.clock,
            .style = StylePreset::standard(),
            .recorder = rig.recorder,
            .audioStore = rig.audioStore,
            .transcripts = transcripts,
            .interruptionResume = rig.interruptionResume,
        });
        return *rig.session;
    }
    std::optional<std::string> words() const {
        const std::optional<Uuid>& take = rig.session->takeID();
        return take ? transcripts->read(*take) : std::nullopt;
    }
};

// The words follow the take as they grow, live text included; a take that is thrown away takes
// its words with it, a saved one leaves them for the store that saves it to remove.
TEST(TakeDurabilityTests, TheWordsHeardSoFarAreKeptBesideTheRecording) {
    struct Case {
        const char* name;
        bool cancel;
        bool wordsStay;
    };
    for (const Case c : {Case{"cancelled", true, false}, Case{"saved", false, true}}) {
        SCOPED_TRACE(c.name);
        KeptWords kept;
        kept.make({{S::emit(E::finalized("first part")),
                    S::emit(E::volatile_("first part and more"), Duration::seconds(1)),
                    S::holdUntilStop(), S::emit(E::finalized("first part and more"))}});
        Handle<Dictation> take = kept.rig.startAndSettle();
        const Uuid id = *kept.rig.session->takeID();
        EXPECT_EQ(kept.words(), "first part");
        kept.rig.executor.advanceBy(Duration::seconds(1));
        EXPECT_EQ(kept.words(), "first part and more");
        struct stat info {};
        ASSERT_EQ(::stat((kept.rig.audioStore->directory() / TakeTranscripts::filename(id)).c_str(),
                         &info),
                  0);
        EXPECT_EQ(info.st_mode & 0777, 0600U);
        if (c.cancel) {
            kept.rig.session->reset();
        } else {
            kept.rig.session->finish();
        }
        kept.rig.executor.runUntilIdle();
        ASSERT_TRUE(take.done());
        EXPECT_EQ(kept.transcripts->read(id).has_value(), c.wordsStay);
    }
}

// Finish ends the recording at once: its file is complete while the transcriber still works on
// the words, so a process that dies then loses nothing.
TEST(TakeDurabilityTests, FinishingATakeFinishesItsRecordingBeforeItsWords) {
    SessionRig rig;
    rig.make({{S::emit(E::volatile_("almost")), S::holdUntilStop(), S::emit(E::transcribing()),
               S::emit(E::finalized("almost done"), Duration::seconds(5))}});
    Handle<Dictation> take = rig.startAndSettle();
    EXPECT_EQ(rig.recorder->stopsCalled, 0);
    rig.session->finish();
    rig.executor.runUntilIdle();
    EXPECT_EQ(rig.recorder->stopsCalled, 1) << "the recording waited for the words";
    EXPECT_FALSE(take.done());
    rig.executor.advanceBy(Duration::seconds(5));
    ASSERT_TRUE(take.done());
    const Dictation record = take.get();
    EXPECT_EQ(rig.recorder->stopsCalled, 1);
    ASSERT_TRUE(record.audio);
    EXPECT_EQ(rig.phase(), Kind::done);
    EXPECT_EQ(rig.audioFiles(), 1U);
}

// A finish that comes before the recorder started (a driver's finish asked before its run
// began) leaves the recording to end with the take: it is never left running.
TEST(TakeDurabilityTests, AFinishBeforeTheRecordingStartedStillEndsIt) {
    SessionRig rig;
    rig.make({{S::emit(E::finalized("quick")), S::holdUntilStop()}});
    rig.session->finishOnStart(true);
    Handle<Dictation> take = rig.startAndSettle();
    ASSERT_TRUE(take.done());
    EXPECT_EQ(rig.recorder->starts, 1);
    EXPECT_EQ(rig.recorder->stopsCalled, 1);
    EXPECT_FALSE(rig.recorder->current);
}

} // namespace
} // namespace orlune
