#include "Orlune_Vesk/Commands/DictationCommandService.hpp"

#include "Core/Log/LatencyTrace.hpp"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTimer>

namespace orlune {

DictationCommandService::DictationCommandService(QDBusConnection bus, Handler handler,
                                                 UidLookup uidOf)
    : bus_(std::move(bus))
    , handler_(std::move(handler))
    , uidOf_(std::move(uidOf)) {
    if (!uidOf_) {
        uidOf_ = [this](const QString& sender) { return busUid(bus_, sender); };
    }
}

std::optional<uid_t> DictationCommandService::busUid(const QDBusConnection& bus,
                                                     const QString& name) {
    QDBusConnectionInterface* iface = bus.interface();
    if (iface == nullptr) {
        return std::nullopt;
    }
    const QDBusReply<uint> reply = iface->serviceUid(name);
    if (!reply.isValid()) {
        return std::nullopt;
    }
    return static_cast<uid_t>(reply.value());
}

DictationCommandService::~DictationCommandService() {
    if (published_) {
        bus_.unregisterService(kServiceName);
        bus_.unregisterObject(kObjectPath);
    }
}

bool DictationCommandService::publish() {
    if (!bus_.isConnected()) {
        return false;
    }
    if (!bus_.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        return false;
    }
    if (!bus_.registerService(kServiceName)) {
        bus_.unregisterObject(kObjectPath);
        return false;
    }
    published_ = true;
    return true;
}

DictationCommandService::HandOff
DictationCommandService::handOff(QDBusConnection bus, std::optional<DictationCommand> command,
                                 const UidLookup& uidOf) {
    HandOff out;
    QDBusConnectionInterface* iface = bus.interface();
    if (iface == nullptr) {
        return out;
    }
    const QDBusReply<QString> owner = iface->serviceOwner(QString::fromUtf8(kServiceName));
    if (!owner.isValid() || owner.value().isEmpty()) {
        return out;
    }
    const QString unique = owner.value();
    out.ownerUid = uidOf ? uidOf(unique) : busUid(bus, unique);
    // Whoever else holds the name learns nothing and is obeyed in nothing.
    if (!out.ownerUid || *out.ownerUid != ::getuid()) {
        out.kind = HandOff::Kind::squatter;
        return out;
    }
    const QString method = command
                               ? QString::fromUtf8(DictationCommands::methodName(*command).data())
                               : QString::fromUtf8(DictationBus::kActivateMethod);
    QDBusMessage call = QDBusMessage::createMethodCall(unique, kObjectPath, kInterface, method);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (!command && reply.type() == QDBusMessage::ErrorMessage) {
        out.kind = HandOff::Kind::alreadyRunning;
        return out;
    }
    if (reply.type() == QDBusMessage::ErrorMessage) {
        out.kind = HandOff::Kind::refused;
        out.error = reply.errorMessage();
        return out;
    }
    out.kind = HandOff::Kind::forwarded;
    return out;
}

void DictationCommandService::Toggle() {
    serve(DictationCommand::toggle);
}
void DictationCommandService::Start() {
    serve(DictationCommand::start);
}
void DictationCommandService::Finish() {
    serve(DictationCommand::finish);
}
void DictationCommandService::Cancel() {
    serve(DictationCommand::cancel);
}

void DictationCommandService::Activate() {
    if (callerAllowed()) {
        later([this] {
            if (activate_) {
                activate_();
            }
        });
    }
}

bool DictationCommandService::callerAllowed() {
    // The session bus may carry other users' processes (a system-wide bus policy, a shared
    // seat); only this user starts or ends this user's dictation.
    if (calledFromDBus()) {
        const std::optional<uid_t> caller = uidOf_(message().service());
        if (!caller || *caller != ::getuid()) {
            sendErrorReply(QDBusError::AccessDenied,
                           QStringLiteral("Only the user running Orlune may control it."));
            return false;
        }
    }
    return true;
}

void DictationCommandService::serve(DictationCommand command) {
    LatencyTrace::mark("command received");
    if (callerAllowed()) {
        later([this, command] {
            if (handler_) {
                handler_(command);
            }
        });
    }
}

void DictationCommandService::later(std::function<void()> work) {
    // The caller has its answer before the work (a take's start, a window shown) begins: a
    // desktop shortcut's command returns at once, and commands keep their order.
    QTimer::singleShot(0, this, std::move(work));
}

} // namespace orlune
