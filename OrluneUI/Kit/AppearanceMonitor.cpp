#include "OrluneUI/Kit/AppearanceMonitor.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace orlune {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants (Read nests, ReadOne and the signal do not).
std::optional<std::uint32_t> unwrapScheme(QVariant value) {
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return scheme;
}

QColor windowColor() {
    return QGuiApplication::palette().color(QPalette::Window);
}

} // namespace

AppearanceMonitor::AppearanceMonitor(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus)) {
    appearance_ = decide(preference_, portalScheme_, windowColor());
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    if (!bus_.isConnected()) {
        return;
    }
    // The slot's argument type must be known before the signal can be matched to it.
    qRegisterMetaType<QDBusVariant>();
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &AppearanceMonitor::readReply);
}

Appearance AppearanceMonitor::decide(AppearancePreference preference,
                                     std::optional<std::uint32_t> portalScheme,
                                     const QColor& window) {
    if (preference == AppearancePreference::dark) {
        return Appearance::dark;
    }
    if (preference == AppearancePreference::light) {
        return Appearance::light;
    }
    if (portalScheme == 1u) {
        return Appearance::dark;
    }
    if (portalScheme == 2u) {
        return Appearance::light;
    }
    return window.lightness() < 128 ? Appearance::dark : Appearance::light;
}

void AppearanceMonitor::setPreference(AppearancePreference preference) {
    preference_ = preference;
    reevaluate();
}

void AppearanceMonitor::readReply(QDBusPendingCallWatcher* watcher) {
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    watcher->deleteLater();
    if (reply.isError()) {
        // No portal (or no such setting): the palette keeps deciding.
        return;
    }
    portalScheme_ = unwrapScheme(QVariant::fromValue(reply.value()));
    reevaluate();
}

void AppearanceMonitor::settingChanged(const QString& space, const QString& key,
                                       const QDBusVariant& value) {
    if (space != kNamespace || key != kKey) {
        return;
    }
    portalScheme_ = unwrapScheme(QVariant::fromValue(value));
    reevaluate();
}

bool AppearanceMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange) {
        reevaluate();
    }
    return QObject::eventFilter(watched, event);
}

void AppearanceMonitor::reevaluate() {
    const Appearance next = decide(preference_, portalScheme_, windowColor());
    if (next == appearance_) {
        return;
    }
    appearance_ = next;
    Q_EMIT appearanceChanged(next);
}

} // namespace orlune
