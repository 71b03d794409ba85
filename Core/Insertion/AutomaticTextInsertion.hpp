#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Insertion/TextInsertionIntent.hpp"
#include "Core/Services/TextInsertionDestination.hpp"

#include <memory>
#include <string>

namespace orlune {

// Delivers a finished text into the application that had the focus when the dictation started.
class AutomaticTextInsertion {
public:
    using Intent = TextInsertionIntent;

    enum class Outcome {
        // The focused field holds the text: set directly, or pasted and read back.
        inserted,
        // A synthetic paste was posted into a field that cannot be read back.
        pasteSent,
        // The process lacks accessibility trust.
        needsAccessibility,
        // The captured field can no longer receive the text, the delivery failed, or the field
        // was read back without the text.
        targetUnavailable,
        // The surrounding task was cancelled.
        cancelled,
    };

    AutomaticTextInsertion() = delete;

    // Copies the text to the clipboard (unless already cancelled), then inserts it directly or
    // posts a paste, and reports exactly one outcome; the clipboard copy is never rolled back.
    // An insertion counts only when the field holds the text afterwards; otherwise the paste
    // follows.
    // Never throws. Run it on the main executor; after each suspension it re-checks
    // cancellation and the target, because the user may have switched applications.
    static Task<Outcome>
    insert(std::string text, std::shared_ptr<TextInsertionDestination> destination, Intent intent);
};

} // namespace orlune
