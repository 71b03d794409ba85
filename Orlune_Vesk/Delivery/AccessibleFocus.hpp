#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

struct _AtspiAccessible;

namespace orlune {

// One accessible object of another application (a text field), held by reference; two are the
// same when they name the same object of the same application. Copies and destruction may
// happen on any thread (the last reference is let go on the accessibility thread).
class AccessibleElement {
public:
    // Takes over a reference.
    explicit AccessibleElement(_AtspiAccessible* accessible);
    ~AccessibleElement();
    AccessibleElement(const AccessibleElement& other);
    AccessibleElement& operator=(const AccessibleElement& other);

    bool isSame(const AccessibleElement& other) const;
    _AtspiAccessible* get() const { return accessible_; }

private:
    _AtspiAccessible* accessible_;
};

// The focused text of other applications through AT-SPI 2: whether the desktop's
// accessibility bus is on (org.a11y.Status IsEnabled), the focused object of an application
// found by its process, inserting text there (replacing the selection, else at the caret) and
// reading it back. Every call is a synchronous D-Bus call into another application with a
// short time-out, never into this process. Call these on DesktopQueryThread::accessibility()
// only.
class AccessibleFocus {
public:
    // Whether the session's accessibility bus is enabled.
    static bool busEnabled();

    // The focused object of the application with process `pid`; none when that application
    // exposes none (not accessible, nothing focused) or `pid` is this process.
    static std::optional<AccessibleElement> focusedElement(pid_t pid);

    // Whether `element` takes text (editable text).
    static bool isEditable(const AccessibleElement& element);
    // Whether `element` still says it has the keyboard focus.
    static bool hasFocus(const AccessibleElement& element);
    // Where typed or pasted text goes and what stands before it.
    struct InsertionPoint {
        // The start of the selection, else the caret (in characters).
        int offset = 0;
        // The last characters before `offset`; none when they cannot be read.
        std::optional<std::string> before;
    };
    // None when the field cannot be read.
    static std::optional<InsertionPoint> insertionPoint(const AccessibleElement& element);
    // What an insertion put into the field.
    struct Inserted {
        int offset = 0;
        // The text as inserted: with the blank that separates it from a word before it.
        std::string text;
    };
    // Replaces the element's selection with `text`, or inserts it at the caret, after the
    // blank a typist would put there; none when the application refused it.
    static std::optional<Inserted> insertText(const AccessibleElement& element,
                                              const std::string& text);
    // Whether the field's text from `offset` on is `text` (line breaks and other white space
    // may have been turned into blanks by a single-line field).
    static bool holdsText(const AccessibleElement& element, int offset, const std::string& text);

private:
    static bool ensureInitialised();
};

} // namespace orlune
