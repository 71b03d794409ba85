#pragma once

#include <functional>

namespace orlune {

// What still runs when the process ends without returning from its event loop. Qt's X11
// platform calls exit() once the connection to the display breaks (the X server died, the
// session ended): no event loop runs again, only the handlers registered with atexit. The
// rescue given here runs then, on the thread that called exit, while everything is still in
// place; it must not wait for the event loop. One at a time per process (atexit is
// process-wide): a newer one replaces the older, and an orderly end, which destroys it first,
// runs nothing.
class ExitRescue {
public:
    explicit ExitRescue(std::function<void()> rescue);
    ~ExitRescue();
    ExitRescue(const ExitRescue&) = delete;
    ExitRescue& operator=(const ExitRescue&) = delete;
};

} // namespace orlune
