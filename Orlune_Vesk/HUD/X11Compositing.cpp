#include "Orlune_Vesk/HUD/X11Compositing.hpp"

#include "Orlune_Vesk/X11/XcbConnection.hpp"

#include <cstring>

namespace orlune {

bool x11CompositorRuns() {
    const std::optional<XcbScreenConnection> screen = connectToScreen(nullptr);
    if (!screen) {
        return false;
    }
    xcb_connection_t* c = screen->connection.get();
    static constexpr const char* kSelection = "_NET_WM_CM_S0";
    const XcbOwned<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(kSelection)), kSelection),
        nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    const XcbOwned<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace orlune
