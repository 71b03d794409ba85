#pragma once

#include "OrluneFeatures/Session/RecordingAction.hpp"
#include "OrluneFeatures/Session/RecordingPhase.hpp"

#include <string>

namespace orlune {

// What the rest of the application sees of a dictation take: its phase and the texts shown
// while it runs. A plain value; it changes only through `reduce`, which is pure: no input or
// output, no failure, any thread. The default value is the empty idle state, which a new
// session holds and every reset or cancellation restores.
struct RecordingState {
    RecordingPhase phase;
    // The text shown while speaking: the held text joined with the latest volatile or finalized
    // text.
    std::string liveTranscript;
    // The best text so far: the held text joined with the latest finalized text; after
    // polishing, the polished text.
    std::string finalText;
    // One line saying how the text was cleaned; set after polishing.
    std::string cleanupSummary;
    // The text captured before the latest pause or interruption; new text is appended to it.
    std::string heldTranscript;

    // The next state after `action`; an action outside the phases it acts in returns `state`
    // unchanged.
    static RecordingState reduce(RecordingState state, const RecordingAction& action);

    // Applies one transcript event whatever the phase (the `received` rule without its phase
    // check): `volatile` sets the live text, `finalized` and `interrupted` the live and final
    // text, `transcribing` moves the phase to transcribing.
    void applyTranscriptEvent(const TranscriptEvent& event);

    bool operator==(const RecordingState&) const = default;

private:
    // The held text, one blank and `text`; either alone when the other is empty.
    std::string joinedToHeld(const std::string& text) const;
};

} // namespace orlune
