#include "tests/Acceptance/Harness/TrayHost.hpp"

#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QStringList>
#include <functional>

namespace orlune::acceptance {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

struct MenuNode {
    int id = 0;
    QVariantMap properties;
    std::vector<MenuNode> children;
};

// One (ia{sv}av) layout node of com.canonical.dbusmenu, with its children.
MenuNode readNode(const QDBusArgument& argument) {
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.push_back(readNode(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

TrayMenuItem itemOf(const MenuNode& node) {
    TrayMenuItem item;
    item.id = node.id;
    item.label = node.properties.value(QStringLiteral("label")).toString().toStdString();
    item.enabled = node.properties.value(QStringLiteral("enabled"), true).toBool();
    item.visible = node.properties.value(QStringLiteral("visible"), true).toBool();
    item.separator =
        node.properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator");
    return item;
}

QDBusMessage callBlocking(const QString& service, const QString& path, const QString& interface,
                          const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
}

} // namespace

// The watcher object: items register with it, and it says that a host shows them.
struct TrayHost::Watcher final : QDBusVirtualObject {
    QStringList items;
    bool owned = false;

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
            "direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
            "direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "</interface>");
    }

    QVariant property(const QString& name) const {
        if (name == QStringLiteral("RegisteredStatusNotifierItems")) {
            return items;
        }
        if (name == QStringLiteral("IsStatusNotifierHostRegistered")) {
            return true;
        }
        if (name == QStringLiteral("ProtocolVersion")) {
            return 0;
        }
        return {};
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if (message.interface() == kProperties) {
            if (member == QStringLiteral("Get") && arguments.size() == 2) {
                const QVariant value = property(arguments[1].toString());
                if (!value.isValid()) {
                    return false;
                }
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
                return true;
            }
            if (member == QStringLiteral("GetAll")) {
                QVariantMap all;
                for (const QString& name : {QStringLiteral("RegisteredStatusNotifierItems"),
                                            QStringLiteral("IsStatusNotifierHostRegistered"),
                                            QStringLiteral("ProtocolVersion")}) {
                    all.insert(name, property(name));
                }
                connection.send(message.createReply(all));
                return true;
            }
            return false;
        }
        if (member == QStringLiteral("RegisterStatusNotifierItem") && arguments.size() == 1) {
            // A path alone names an object of the caller's own connection.
            QString service = arguments[0].toString();
            if (service.startsWith(QLatin1Char('/'))) {
                service = message.service();
            }
            items << service;
            connection.send(message.createReply());
            QDBusMessage signal = QDBusMessage::createSignal(
                kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierItemRegistered"));
            signal << service;
            connection.send(signal);
            return true;
        }
        if (member == QStringLiteral("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
};

TrayHost::TrayHost()
    : watcher_(std::make_unique<Watcher>()) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.registerVirtualObject(kWatcherPath, watcher_.get()) &&
        bus.registerService(kWatcherService)) {
        watcher_->owned = true;
    }
}

TrayHost::~TrayHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (watcher_->owned) {
        bus.unregisterService(kWatcherService);
    }
    bus.unregisterObject(kWatcherPath);
}

bool TrayHost::active() const {
    return watcher_->owned;
}

bool TrayHost::waitForIcon(pid_t pid, std::chrono::milliseconds timeout) {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return desktoptest::spinUntil(
        [&] {
            for (const QString& service : watcher_->items) {
                if (bus->servicePid(service).value() != static_cast<uint>(pid)) {
                    continue;
                }
                const QDBusMessage reply =
                    callBlocking(service, QStringLiteral("/StatusNotifierItem"), kProperties,
                                 QStringLiteral("Get"), {kItemInterface, QStringLiteral("Menu")});
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    continue;
                }
                const QDBusObjectPath menu =
                    reply.arguments()[0].value<QDBusVariant>().variant().value<QDBusObjectPath>();
                if (menu.path().isEmpty()) {
                    continue;
                }
                itemService_ = service.toStdString();
                menuPath_ = menu.path().toStdString();
                return true;
            }
            return false;
        },
        timeout);
}

std::vector<TrayMenuItem> TrayHost::menu() {
    std::vector<TrayMenuItem> out;
    if (itemService_.empty()) {
        return out;
    }
    const QString service = QString::fromStdString(itemService_);
    const QString path = QString::fromStdString(menuPath_);
    // A panel says the menu is about to open, then reads its entries.
    callBlocking(service, path, kMenuInterface, QStringLiteral("AboutToShow"), {0});
    const QDBusMessage reply = callBlocking(service, path, kMenuInterface,
                                            QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        return out;
    }
    const MenuNode root = readNode(reply.arguments()[1].value<QDBusArgument>());
    for (const MenuNode& child : root.children) {
        out.push_back(itemOf(child));
    }
    return out;
}

std::vector<std::string> TrayHost::visibleLabels() {
    std::vector<std::string> out;
    for (const TrayMenuItem& item : menu()) {
        if (item.visible && !item.separator) {
            out.push_back(item.label);
        }
    }
    return out;
}

std::optional<TrayMenuItem> TrayHost::waitForEntry(const std::string& label,
                                                   std::chrono::milliseconds timeout) {
    std::optional<TrayMenuItem> found;
    desktoptest::spinUntil(
        [&] {
            for (const TrayMenuItem& item : menu()) {
                if (item.visible && !item.separator && item.label == label) {
                    found = item;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

bool TrayHost::click(const std::string& label) {
    for (const TrayMenuItem& item : menu()) {
        if (item.visible && item.enabled && !item.separator && item.label == label) {
            QDBusMessage event = QDBusMessage::createMethodCall(
                QString::fromStdString(itemService_), QString::fromStdString(menuPath_),
                kMenuInterface, QStringLiteral("Event"));
            event << item.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
                  << static_cast<uint>(QDateTime::currentSecsSinceEpoch());
            // Not waited for: the item's action may open a dialog that runs a loop of its own.
            QDBusConnection::sessionBus().asyncCall(event);
            return true;
        }
    }
    return false;
}

bool TrayHost::activate(int x, int y) {
    if (itemService_.empty()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(itemService_),
                                                       QStringLiteral("/StatusNotifierItem"),
                                                       kItemInterface, QStringLiteral("Activate"));
    call << x << y;
    // Not waited for, as a click is not: what it opens takes the focus on its own.
    QDBusConnection::sessionBus().asyncCall(call);
    return true;
}

} // namespace orlune::acceptance
