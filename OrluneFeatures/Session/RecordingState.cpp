/*
 * Advances a dictation take one action at a time. `reduce` takes a copy, std::visit picks the
 * matching Reduction overload, the overload edits that copy through its reference, and the copy is
 * returned. Overloads tied to a phase test it first and otherwise leave the state alone; starting,
 * failing, resetting and the two polishing texts apply in any phase. heldTranscript links a pause
 * to what follows: an interruption fills it, and later transcript text is joined after it.
 */
#include "OrluneFeatures/Session/RecordingState.hpp"

#include <initializer_list>

namespace orlune {

namespace {

using Kind = RecordingPhase::Kind;

bool inPhase(const RecordingState& state, std::initializer_list<Kind> kinds) {
    for (const Kind kind : kinds) {
        if (state.phase.is(kind)) {
            return true;
        }
    }
    return false;
}

// One overload per action; `state` is the copy being reduced.
struct Reduction {
    RecordingState& state;

    void operator()(const RecordingAction::Received& a) const {
        if (inPhase(state, {Kind::listening, Kind::transcribing})) {
            state.applyTranscriptEvent(a.event);
        }
    }
    void operator()(const RecordingAction::StartTapped&) const {
        // Clearing everything first keeps text held by an earlier take from being joined to the
        // new one.
        state = RecordingState{};
        state.phase = RecordingPhase::listening();
    }
    void operator()(const RecordingAction::InterruptedBySystem&) const {
        if (inPhase(state, {Kind::listening, Kind::transcribing})) {
            // The live text already includes what was held before, so it replaces the held text:
            // held "one" and live "one two" hold "one two". Volatile words are kept as final too,
            // because events received while paused are ignored.
            state.heldTranscript = state.liveTranscript;
            state.finalText = state.liveTranscript;
            state.phase = RecordingPhase::paused();
        }
    }
    void operator()(const RecordingAction::Resumed&) const {
        if (state.phase.is(Kind::paused)) {
            state.phase = RecordingPhase::listening();
        }
    }
    void operator()(const RecordingAction::EndOfSpeech&) const {
        if (inPhase(state, {Kind::listening, Kind::paused, Kind::transcribing})) {
            state.phase = RecordingPhase::finalizing();
        }
    }
    void operator()(const RecordingAction::Cleaned& a) const { state.finalText = a.text; }
    void operator()(const RecordingAction::Summarized& a) const { state.cleanupSummary = a.text; }
    void operator()(const RecordingAction::Failed& a) const {
        state.phase = RecordingPhase::failed(a.error);
    }
    void operator()(const RecordingAction::Saved&) const {
        // A save reported after a failure or a reset must not turn that phase into done.
        if (state.phase.is(Kind::finalizing)) {
            state.phase = RecordingPhase::done();
        }
    }
    void operator()(const RecordingAction::Reset&) const { state = RecordingState{}; }
};

} // namespace

RecordingState RecordingState::reduce(RecordingState state, const RecordingAction& action) {
    std::visit(Reduction{state}, action.value());
    return state;
}

void RecordingState::applyTranscriptEvent(const TranscriptEvent& event) {
    switch (event.kind()) {
    case TranscriptEvent::Kind::volatile_:
        // Each event's text replaces the previous one after the held part: with "one" held, "tw"
        // then "two" shows "one two". finalText waits for a finalized or interrupted event.
        liveTranscript = joinedToHeld(event.text());
        break;
    case TranscriptEvent::Kind::finalized:
    case TranscriptEvent::Kind::interrupted:
        liveTranscript = joinedToHeld(event.text());
        finalText = liveTranscript;
        break;
    case TranscriptEvent::Kind::transcribing:
        phase = RecordingPhase::transcribing();
        break;
    }
}

std::string RecordingState::joinedToHeld(const std::string& text) const {
    if (heldTranscript.empty()) {
        return text;
    }
    if (text.empty()) {
        return heldTranscript;
    }
    return heldTranscript + " " + text;
}

} // namespace orlune
