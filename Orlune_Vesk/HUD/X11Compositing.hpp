#pragma once

namespace orlune {

// Whether a compositing manager owns the X screen (the _NET_WM_CM_S0 selection), asked over a
// connection of its own; false without an X server.
bool x11CompositorRuns();

} // namespace orlune
