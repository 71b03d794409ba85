#include "OrluneFeatures/Workspace/LogindBackgroundActivity.hpp"

#include "Core/Base/CHandle.hpp"
#include "Core/Log/OrluneLog.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <utility>

namespace orlune {

namespace {

using Connection = CHandle<GDBusConnection, &g_object_unref>;
using Error = CHandle<GError, &g_error_free>;

Connection connect(const LogindBackgroundActivity::Options& options) {
    GError* raw = nullptr;
    GDBusConnection* connection = nullptr;
    if (options.busAddress) {
        connection = g_dbus_connection_new_for_address_sync(
            options.busAddress->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &raw);
    } else {
        connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw);
    }
    const Error error(raw);
    return Connection(connection);
}

// The inhibitor's descriptor, or -1 when logind did not give one.
int inhibit(const LogindBackgroundActivity::Options& options, const std::string& reason) {
    const Connection connection = connect(options);
    if (!connection) {
        return -1;
    }
    GUnixFDList* rawFds = nullptr;
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        connection.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "idle:sleep", options.who.c_str(), reason.c_str(), "block"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, options.timeoutMilliseconds,
        nullptr, &rawFds, nullptr, &raw);
    const Error error(raw);
    const CHandle<GVariant, &g_variant_unref> answer(reply);
    const CHandle<GUnixFDList, &g_object_unref> fds(rawFds);
    if (!answer || !fds) {
        return -1;
    }
    gint32 index = -1;
    g_variant_get(answer.get(), "(h)", &index);
    return g_unix_fd_list_get(fds.get(), index, nullptr);
}

} // namespace

BackgroundActivity LogindBackgroundActivity::make(Options options) {
    return {[options = std::move(options)](const std::string& reason) -> BackgroundActivity::End {
        const int descriptor = inhibit(options, reason);
        if (descriptor < 0) {
            return [] {};
        }
        OrluneLog::models().debug("Holding off idle and sleep for " + reason);
        auto released = std::make_shared<std::atomic<bool>>(false);
        return [descriptor, released] {
            if (!released->exchange(true)) {
                ::close(descriptor);
            }
        };
    }};
}

} // namespace orlune
