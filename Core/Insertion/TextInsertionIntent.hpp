#pragma once

namespace orlune {

// Why a finished text is being delivered; used by AutomaticTextInsertion and by every
// TextInsertionDestination.
enum class TextInsertionIntent {
    // Delivery that follows a dictation without a new request from the user.
    automatic,
    // The user asked for the paste.
    explicitPaste,
};

} // namespace orlune
