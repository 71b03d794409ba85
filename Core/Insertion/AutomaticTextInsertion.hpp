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
        // The text was set directly into the focused field.
        inserted,
        // A synthetic paste was posted.
        pasteSent,
        // The process lacks accessibility trust.
        needsAccessibility,
        // The captured field can no longer receive the text, or the delivery failed.
        targetUnavailable,
        // The surrounding task was cancelled.
        cancelled,
    };

    AutomaticTextInsertion() = delete;

    // Copies the text to the clipboard (unless already cancelled), then inserts it directly or
    // posts a paste, and reports exactly one outcome; the clipboard copy is never rolled back.
    // Never throws. Run it on the main executor; after each suspension it re-checks
    // cancellation and the target, because the user may have switched applications.
    static Task<Outcome>
    insert(std::string text, std::shared_ptr<TextInsertionDestination> destination, Intent intent);
};

} // namespace orlune
