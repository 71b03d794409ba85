#include "Orlune_Vesk/X11/XcbConnection.hpp"

#include <utility>

namespace orlune {

std::optional<XcbScreenConnection> connectToScreen(const char* display) {
    int screenNumber = 0;
    // xcb_connect returns an errored connection rather than null; both need the disconnect.
    XcbConnection connection(xcb_connect(display, &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()) != 0) {
        return std::nullopt;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        return std::nullopt;
    }
    const std::uint32_t root = it.data->root;
    return XcbScreenConnection{std::move(connection), root};
}

} // namespace orlune
