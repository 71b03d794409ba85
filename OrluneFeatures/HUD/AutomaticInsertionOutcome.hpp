#pragma once

namespace orlune {

// How far automatic delivery of a take's text into the front application got.
enum class AutomaticInsertionOutcome {
    idle,                     // nothing attempted yet
    inserting,                // delivery under way
    inserted,                 // set as the focused field's selected text
    pasteSent,                // a synthetic paste was sent
    copiedNeedsAccessibility, // left on the clipboard: accessibility access is not granted
    copiedTargetUnavailable,  // left on the clipboard: the field that had focus is gone
    empty,                    // there was no text to deliver
};

} // namespace orlune
