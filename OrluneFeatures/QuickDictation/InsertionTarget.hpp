#pragma once

#include "Core/Services/TextInsertionDestination.hpp"

#include <optional>
#include <string>

namespace orlune {

// The application, focused field and focused window that had the keyboard focus when a
// dictation started, as the place its text is delivered to. The desktop pasteboard captures it;
// every part may be missing (no front application, no accessible focus). Main thread only.
class InsertionTarget : public TextInsertionDestination {
public:
    // The captured application's name as the user knows it; none without an application or
    // when it has no name.
    virtual std::optional<std::string> applicationName() const = 0;
    // An application was captured, it is still running and it is not this process: an explicit
    // paste may bring it back to the front. The field and window are not consulted.
    virtual bool acceptsExplicitPaste() const = 0;
};

} // namespace orlune
