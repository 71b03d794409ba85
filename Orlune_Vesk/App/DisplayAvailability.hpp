#pragma once

#include <optional>
#include <string>

namespace orlune {

// Whether the desktop the application would open its windows on is there, asked before Qt is
// started: without one Qt aborts the process ("could not connect to display … Reinstalling the
// application may fix this problem"). Reads the environment Qt reads: QT_QPA_PLATFORM, DISPLAY,
// WAYLAND_DISPLAY, XDG_RUNTIME_DIR.
struct DisplayAvailability {
    DisplayAvailability() = delete;

    // None when a display answers (an X server at $DISPLAY, a Wayland compositor at
    // $WAYLAND_DISPLAY) or QT_QPA_PLATFORM names a platform that needs none (offscreen and the
    // like); otherwise why not, in words for the command line.
    static std::optional<std::string> unavailableReason();
};

} // namespace orlune
