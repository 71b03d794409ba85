#include "Orlune_Vesk/Commands/DictationCommandService.hpp"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace orlune {

DictationCommandService::DictationCommandService(QDBusConnection bus, Handler handler,
                                                 UidLookup uidOf)
    : bus_(std::move(bus))
    , handler_(std::move(handler))
    , uidOf_(std::move(uidOf)) {
    if (!uidOf_) {
        uidOf_ = [this](const QString& sender) -> std::optional<uid_t> {
            QDBusConnectionInterface* iface = bus_.interface();
            if (iface == nullptr) {
                return std::nullopt;
            }
            const QDBusReply<uint> reply = iface->serviceUid(sender);
            if (!reply.isValid()) {
                return std::nullopt;
            }
            return static_cast<uid_t>(reply.value());
        };
    }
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

bool DictationCommandService::forward(QDBusConnection bus, DictationCommand command,
                                      QString* error) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kServiceName, kObjectPath, kInterface,
        QString::fromUtf8(DictationCommands::methodName(command).data()));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error != nullptr) {
            *error = reply.errorMessage();
        }
        return false;
    }
    return true;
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

void DictationCommandService::serve(DictationCommand command) {
    // The session bus may carry other users' processes (a system-wide bus policy, a shared
    // seat); only this user starts or ends this user's dictation.
    if (calledFromDBus()) {
        const std::optional<uid_t> caller = uidOf_(message().service());
        if (!caller || *caller != ::getuid()) {
            sendErrorReply(QDBusError::AccessDenied,
                           QStringLiteral("Only the user running Orlune may control it."));
            return;
        }
    }
    if (handler_) {
        handler_(command);
    }
}

} // namespace orlune
