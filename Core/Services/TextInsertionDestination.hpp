#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Insertion/TextInsertionIntent.hpp"

#include <string>

namespace orlune {

// The application that will receive a finished text. Used from the main thread; nothing fails.
class TextInsertionDestination {
public:
    virtual ~TextInsertionDestination() = default;

    // The process may read and change other applications' text fields.
    virtual bool isTrusted() const = 0;
    // The field captured at the start is still the focused field of the captured application.
    virtual bool hasTarget() const = 0;
    // Replaces the clipboard's contents with the text.
    virtual void copyToPasteboard(const std::string& text) = 0;
    // Readies the target for delivery; true when it is ready.
    virtual Task<bool> prepareTarget(TextInsertionIntent intent) = 0;
    // Sets the text as the focused field's selected text; true when that worked.
    virtual bool insertDirectly(const std::string& text) = 0;
    // Posts a synthetic paste of the clipboard; true when it was posted.
    virtual Task<bool> sendPaste() = 0;
};

} // namespace orlune
