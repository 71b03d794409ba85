#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

struct _AtspiAccessible;

namespace orlune {

// One accessible object of another application (a text field), held by reference; two are the
// same when they name the same object of the same application.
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
// found by its process, and inserting text there (replacing the selection, else at the caret).
// Calls are synchronous D-Bus calls into the other application with a short time-out; never
// into this process. GUI thread.
class AccessibleFocus {
public:
    // Whether the session's accessibility bus is enabled.
    static bool busEnabled();

    // The focused object of the application with process `pid`; none when that application
    // exposes none (not accessible, nothing focused) or `pid` is this process.
    static std::optional<AccessibleElement> focusedElement(pid_t pid);

    // Whether `element` takes text (editable text).
    static bool isEditable(const AccessibleElement& element);
    // Replaces the element's selection with `text`, or inserts it at the caret; true when the
    // application accepted it.
    static bool insertText(const AccessibleElement& element, const std::string& text);

private:
    static bool ensureInitialised();
};

} // namespace orlune
