#include "OrluneFeatures/Session/RecordingState.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace orlune {

void PrintTo(const RecordingState& s, std::ostream* os) {
    *os << "{" << s.phase.description() << ", live \"" << s.liveTranscript << "\", final \""
        << s.finalText << "\", summary \"" << s.cleanupSummary << "\", held \"" << s.heldTranscript
        << "\"}";
}

namespace {

using A = RecordingAction;
using E = TranscriptEvent;
using P = RecordingPhase;

RecordingState state(P phase, std::string live = "", std::string final = "", std::string held = "",
                     std::string summary = "") {
    return RecordingState{std::move(phase), std::move(live), std::move(final), std::move(summary),
                          std::move(held)};
}

struct ReduceCase {
    const char* name;
    RecordingState before;
    RecordingAction action;
    RecordingState after;
};

TEST(RecordingStateTests, ReducerTable) {
    const OrluneError error = OrluneError::transcriberUnavailable("gone");
    const ReduceCase cases[] = {
        // received: only while listening or transcribing.
        {"volatile in idle is dropped", state(P::idle()), A::received(E::volatile_("hi")),
         state(P::idle())},
        {"volatile joins the held text, final untouched",
         state(P::listening(), "one", "one", "one"), A::received(E::volatile_("two")),
         state(P::listening(), "one two", "one", "one")},
        {"empty finalized adds no trailing blank", state(P::listening(), "one", "", "one"),
         A::received(E::finalized("")), state(P::listening(), "one", "one", "one")},
        {"finalized without held text", state(P::listening()), A::received(E::finalized("x")),
         state(P::listening(), "x", "x")},
        {"a text of blanks is joined like any other", state(P::listening(), "", "", "a"),
         A::received(E::finalized("  ")), state(P::listening(), "a   ", "a   ", "a")},
        {"interrupted event in transcribing keeps the phase",
         state(P::transcribing(), "a", "a", "a"), A::received(E::interrupted("b")),
         state(P::transcribing(), "a b", "a b", "a")},
        {"transcribing event moves the phase only", state(P::listening(), "l", "f"),
         A::received(E::transcribing()), state(P::transcribing(), "l", "f")},
        {"finalized still applies while transcribing", state(P::transcribing(), "l", "f"),
         A::received(E::finalized("g")), state(P::transcribing(), "g", "g")},
        {"events after capture ended are dropped", state(P::finalizing(), "l", "f"),
         A::received(E::finalized("late")), state(P::finalizing(), "l", "f")},
        {"events while paused are dropped", state(P::paused(), "l", "f", "l"),
         A::received(E::volatile_("late")), state(P::paused(), "l", "f", "l")},
        // startTapped: from any phase, all texts cleared.
        {"start from failed clears everything", state(P::failed(error), "l", "f", "h", "summary"),
         A::startTapped(), state(P::listening())},
        // interruptedBySystem: holds the live text.
        {"interruption holds the live text", state(P::listening(), "hello there", "hello"),
         A::interruptedBySystem(), state(P::paused(), "hello there", "hello there", "hello there")},
        {"interruption while transcribing", state(P::transcribing(), "x", ""),
         A::interruptedBySystem(), state(P::paused(), "x", "x", "x")},
        {"interruption while finalizing changes nothing", state(P::finalizing(), "x", "y"),
         A::interruptedBySystem(), state(P::finalizing(), "x", "y")},
        // resumed: paused to listening only.
        {"resumed while listening changes nothing", state(P::listening(), "x"), A::resumed(),
         state(P::listening(), "x")},
        {"resumed while paused keeps the texts", state(P::paused(), "x", "x", "x"), A::resumed(),
         state(P::listening(), "x", "x", "x")},
        // endOfSpeech: listening, paused or transcribing.
        {"end of speech while listening", state(P::listening(), "x", "y"), A::endOfSpeech(),
         state(P::finalizing(), "x", "y")},
        {"end of speech while paused", state(P::paused(), "x", "x", "x"), A::endOfSpeech(),
         state(P::finalizing(), "x", "x", "x")},
        {"end of speech while transcribing", state(P::transcribing()), A::endOfSpeech(),
         state(P::finalizing())},
        {"end of speech in idle", state(P::idle()), A::endOfSpeech(), state(P::idle())},
        {"end of speech in done", state(P::done(), "x"), A::endOfSpeech(), state(P::done(), "x")},
        {"end of speech in failed", state(P::failed(error)), A::endOfSpeech(),
         state(P::failed(error))},
        // cleaned and summarized: any phase, only their field.
        {"cleaned in idle", state(P::idle(), "l", "f"), A::cleaned("c"),
         state(P::idle(), "l", "c")},
        {"summarized in listening", state(P::listening(), "l", "f", "h"), A::summarized("s"),
         state(P::listening(), "l", "f", "h", "s")},
        // failed: any phase, texts kept.
        {"failed after done keeps the texts", state(P::done(), "l", "f", "h", "s"),
         A::failed(error), state(P::failed(error), "l", "f", "h", "s")},
        // saved: finalizing only.
        {"saved while transcribing changes nothing", state(P::transcribing(), "x"), A::saved(),
         state(P::transcribing(), "x")},
        {"saved while finalizing", state(P::finalizing(), "x", "y"), A::saved(),
         state(P::done(), "x", "y")},
        // reset: the default state from anywhere.
        {"reset from a failed take", state(P::failed(error), "l", "f", "h", "s"), A::reset(),
         RecordingState{}},
        {"reset from paused", state(P::paused(), "l", "f", "h"), A::reset(), RecordingState{}},
    };
    for (const ReduceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingState before = c.before;
        EXPECT_EQ(RecordingState::reduce(c.before, c.action), c.after);
        EXPECT_EQ(c.before, before); // the argument is never changed
    }
}

TEST(RecordingStateTests, EqualityComparesPhasesWithTheirErrors) {
    EXPECT_EQ(RecordingState{}, RecordingState{});
    EXPECT_EQ(RecordingState{}.phase, P::idle());
    EXPECT_EQ(P::failed(OrluneError::storeFailed("a")), P::failed(OrluneError::storeFailed("a")));
    EXPECT_NE(P::failed(OrluneError::storeFailed("a")), P::failed(OrluneError::storeFailed("b")));
    EXPECT_NE(P::failed(OrluneError::noSpeechDetected()), P::failed(OrluneError::cancelled()));
    EXPECT_NE(P::done(), P::finalizing());
    EXPECT_NE(state(P::listening(), "a"), state(P::listening(), "b"));
}

TEST(RecordingStateTests, TextsOfOneCaptureRunAreAppendedToTheHeldText) {
    RecordingState s = RecordingState::reduce({}, A::startTapped());
    s = RecordingState::reduce(s, A::received(E::volatile_("first")));
    s = RecordingState::reduce(s, A::interruptedBySystem());
    // Volatile words just before a pause survive into the final text.
    EXPECT_EQ(s.finalText, "first");
    s = RecordingState::reduce(s, A::resumed());
    s = RecordingState::reduce(s, A::received(E::volatile_("sec")));
    s = RecordingState::reduce(s, A::received(E::finalized("second")));
    EXPECT_EQ(s, state(P::listening(), "first second", "first second", "first"));
}

} // namespace
} // namespace orlune
