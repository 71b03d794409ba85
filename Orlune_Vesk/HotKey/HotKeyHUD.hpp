#pragma once

namespace orlune {

// What the recording hot-key controller drives of the hot-key HUD: a shortcut take started
// (show a new run), was cancelled from anywhere (hide it), or its delivery has ended (linger
// with the result). Main thread.
class HotKeyHUD {
public:
    virtual ~HotKeyHUD() = default;

    virtual void takeStarted() = 0;
    virtual void takeCancelled() = 0;
    virtual void deliveryFinished() = 0;
};

} // namespace orlune
