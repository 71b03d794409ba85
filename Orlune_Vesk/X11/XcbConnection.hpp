#pragma once

#include "Core/Base/CHandle.hpp"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace orlune {

// xcb hands out every reply and event from malloc.
inline void freeXcbMemory(void* memory) noexcept {
    std::free(memory);
}

// A reply or event of xcb's, freed with it.
template <typename T>
using XcbOwned = CHandle<T, &freeXcbMemory>;

using XcbConnection = CHandle<xcb_connection_t, &xcb_disconnect>;

// A connection to an X server with the root window of the screen it was opened on.
struct XcbScreenConnection {
    XcbConnection connection;
    std::uint32_t root = 0;
};

// Connects to `display` (null: $DISPLAY) and finds the root window of its screen; nullopt when
// the server cannot be reached or names a screen it does not have.
std::optional<XcbScreenConnection> connectToScreen(const char* display);

} // namespace orlune
