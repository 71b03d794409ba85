#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct xcb_connection_t;
struct _XDisplay;

namespace orlune {

// What text delivery needs of the X server: which top-level window is in front (EWMH
// _NET_ACTIVE_WINDOW, else the window holding the input focus), its process (_NET_WM_PID) and
// class (WM_CLASS), bringing a window forward, and synthetic key events through XTest. Its
// own connections, so a slow or failed request never disturbs Qt's. GUI thread.
class X11Desktop {
public:
    using Window = std::uint32_t;

    // Connects to `display` (null: $DISPLAY); null without an X server.
    static std::shared_ptr<X11Desktop> open(const char* display = nullptr);
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // The application window in front: the active window when the window manager names one,
    // else the nearest window with a process id above the focus window. None when nothing has
    // the focus.
    std::optional<Window> frontWindow() const;
    std::optional<pid_t> windowPid(Window window) const;
    // WM_CLASS as "instance class" parts; empty when unset.
    std::string windowClass(Window window) const;
    // Asks the window manager to activate `window` (or sets the input focus when there is no
    // window manager); true when the request was sent.
    bool activate(Window window) const;

    // The PRIMARY selection's text as its owner converts it (UTF-8); none when nobody owns it,
    // the owner refuses, or it does not answer within `limit`. Blocks the caller up to then.
    std::optional<std::string> primaryText(std::chrono::milliseconds limit) const;

    bool hasXTest() const { return hasXTest_; }
    // Presses or releases the key that types `keysym`; false when the keyboard has no key for
    // it or XTest is missing.
    bool sendKey(std::uint32_t keysym, bool press) const;

private:
    X11Desktop(xcb_connection_t* connection, std::uint32_t root, _XDisplay* display);
    std::optional<std::uint32_t> cardinalProperty(Window window, std::uint32_t atom) const;
    std::uint32_t atom(const char* name) const;

    xcb_connection_t* connection_;
    std::uint32_t root_;
    _XDisplay* display_;
    bool hasXTest_ = false;
    std::uint32_t activeWindowAtom_ = 0;
    std::uint32_t pidAtom_ = 0;
    // The window a selection is converted to, made on first use.
    mutable std::uint32_t selectionWindow_ = 0;
};

} // namespace orlune
