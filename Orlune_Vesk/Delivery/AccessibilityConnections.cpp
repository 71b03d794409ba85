#include "Orlune_Vesk/Delivery/AccessibilityConnections.hpp"

#include <atspi/atspi.h>
#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<bool> taken{false};

using SetUp = void (*)(DBusConnection*, GMainContext*);

// libatspi's own definition, the next one after the program's.
SetUp librarySetUp() {
    static const SetUp setUp =
        reinterpret_cast<SetUp>(::dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    return setUp;
}

} // namespace

// libatspi calls this through its own exported symbol, so the program's definition is the one
// it reaches; the library's is called with the context the connection belongs to.
extern "C" void atspi_dbus_connection_setup_with_g_main(DBusConnection* connection,
                                                        GMainContext* context) {
    taken.store(true, std::memory_order_relaxed);
    GMainContext* own = g_main_context_get_thread_default();
    if (own != nullptr && (context == nullptr || context == g_main_context_default())) {
        context = own;
    }
    if (const SetUp setUp = librarySetUp()) {
        setUp(connection, context);
    }
}

namespace orlune {

bool AccessibilityConnections::redirected() {
    return taken.load(std::memory_order_relaxed);
}

} // namespace orlune
