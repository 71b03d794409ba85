#include "Orlune_Vesk/Front/RunningInstance.hpp"

#include "Core/Base/CHandle.hpp"
#include "Orlune_Vesk/Commands/DictationCommand.hpp"

#include <dbus/dbus.h>
#include <unistd.h>

namespace orlune {

namespace {

using Message = CHandle<DBusMessage, dbus_message_unref>;

// A command is answered at once; a frozen instance must not hold a key binding for long.
constexpr int kCallTimeoutMs = 5000;

struct Error {
    DBusError error;
    Error() { dbus_error_init(&error); }
    ~Error() { dbus_error_free(&error); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
};

Message callBus(DBusConnection* bus, const char* method, const std::string& argument) {
    Message message(dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", method));
    if (!message) {
        return nullptr;
    }
    const char* value = argument.c_str();
    if (!dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &value, DBUS_TYPE_INVALID)) {
        return nullptr;
    }
    Error error;
    return Message(dbus_connection_send_with_reply_and_block(bus, message.get(), kCallTimeoutMs,
                                                             &error.error));
}

} // namespace

RunningInstance::RunningInstance() {
    Error error;
    bus_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error.error);
    if (bus_ != nullptr) {
        // A bus that goes away must not end this process from inside libdbus.
        dbus_connection_set_exit_on_disconnect(bus_, FALSE);
    }
}

RunningInstance::~RunningInstance() {
    if (bus_ != nullptr) {
        dbus_connection_close(bus_);
        dbus_connection_unref(bus_);
    }
}

std::optional<uid_t> RunningInstance::uidOf(const std::string& name) const {
    const Message reply = callBus(bus_, "GetConnectionUnixUser", name);
    dbus_uint32_t uid = 0;
    if (!reply ||
        !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_UINT32, &uid, DBUS_TYPE_INVALID)) {
        return std::nullopt;
    }
    return static_cast<uid_t>(uid);
}

std::optional<std::string> RunningInstance::ownOwner() const {
    if (bus_ == nullptr) {
        return std::nullopt;
    }
    const Message reply = callBus(bus_, "GetNameOwner", DictationBus::kServiceName);
    const char* owner = nullptr;
    if (!reply ||
        !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID) ||
        owner == nullptr) {
        return std::nullopt;
    }
    std::string unique(owner);
    const std::optional<uid_t> uid = uidOf(unique);
    if (!uid || *uid != ::getuid()) {
        return std::nullopt;
    }
    return unique;
}

RunningInstance::Reply RunningInstance::call(const std::string& owner, const char* method) const {
    Reply out;
    if (bus_ == nullptr) {
        return out;
    }
    Message message(dbus_message_new_method_call(owner.c_str(), DictationBus::kObjectPath,
                                                 DictationBus::kInterface, method));
    if (!message) {
        return out;
    }
    Error error;
    const Message reply(dbus_connection_send_with_reply_and_block(bus_, message.get(),
                                                                  kCallTimeoutMs, &error.error));
    if (!reply) {
        out.errorName = error.error.name != nullptr ? error.error.name : "";
        out.error = error.error.message != nullptr ? error.error.message : "no answer";
        return out;
    }
    out.delivered = true;
    return out;
}

} // namespace orlune
