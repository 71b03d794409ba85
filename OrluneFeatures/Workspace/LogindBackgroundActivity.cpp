#include "OrluneFeatures/Workspace/LogindBackgroundActivity.hpp"

#include "Core/Log/OrluneLog.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <utility>

namespace orlune {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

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
    const std::unique_ptr<GError, ErrorFree> error(raw);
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
    const std::unique_ptr<GError, ErrorFree> error(raw);
    const std::unique_ptr<GVariant, VariantUnref> answer(reply);
    const std::unique_ptr<GUnixFDList, ObjectUnref> fds(rawFds);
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
