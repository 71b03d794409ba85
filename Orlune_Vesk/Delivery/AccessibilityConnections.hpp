#pragma once

namespace orlune {

// Where libatspi's connections are served. libatspi opens a private connection to every
// application that offers one (GTK's and the browsers' bridges) and attaches it to the
// process's default GLib context, which Qt runs on the GUI thread: that thread then read the
// application's answers meant for the accessibility thread (whose call waited out its whole
// time-out) and dispatched a connection the accessibility thread was closing when the
// application quit (libdbus aborted). This module takes libatspi's own set-up call, so a
// connection made on a thread that runs a GLib context of its own is served by that context.
struct AccessibilityConnections {
    // Whether libatspi's set-up calls come here; false where the library binds them to itself
    // (then connections stay where libatspi puts them). Any thread.
    static bool redirected();
};

} // namespace orlune
