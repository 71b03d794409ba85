#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Insertion/TextInsertionIntent.hpp"

#include <string>

namespace orlune {

// What became of a synthetic paste, as far as the destination can tell.
enum class PasteResult {
    // Nothing was posted (the target went away, the keys could not be made).
    notPosted,
    // Posted into a field that cannot be read back: whether the text landed is unknown.
    posted,
    // Posted, and the field now holds the text.
    arrived,
    // Posted into a readable field that did not take the text.
    missing,
};

// The application that will receive a finished text. Used from the main thread; nothing
// fails. The awaited operations may ask other processes and must not block the main thread.
class TextInsertionDestination {
public:
    virtual ~TextInsertionDestination() = default;

    // The process can deliver into other applications at all (it can post the paste).
    virtual bool isTrusted() const = 0;
    // The field captured at the start is still the focused field of the captured application.
    virtual Task<bool> hasTarget() = 0;
    // Replaces the clipboard's contents with the text.
    virtual void copyToPasteboard(const std::string& text) = 0;
    // Readies the target for delivery; true when it is ready.
    virtual Task<bool> prepareTarget(TextInsertionIntent intent) = 0;
    // Sets the text as the focused field's selected text; true only when the field then holds
    // it (an application that reports success and changes nothing answers false).
    virtual Task<bool> insertDirectly(const std::string& text) = 0;
    // Posts a synthetic paste of the clipboard, which holds `text`, and says what became of it.
    virtual Task<PasteResult> sendPaste(const std::string& text) = 0;
};

} // namespace orlune
