#pragma once

#include <functional>

namespace orlune {

// Whether a global shortcut of this process is held down right now. While it is, the X server
// sends every key to this process (the passive grab is active) and the application in front
// has lost its focus for the moment: GTK and Qt 5 then report no focused field, and a
// synthetic paste would reach this process instead of the target. GUI thread.
class HeldKeys {
public:
    virtual ~HeldKeys() = default;

    virtual bool anyHeld() const = 0;
    // Runs `callback` once no shortcut is held: at once when none is, else at the release.
    virtual void whenReleased(std::function<void()> callback) = 0;
};

} // namespace orlune
