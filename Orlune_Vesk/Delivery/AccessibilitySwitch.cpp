#include "Orlune_Vesk/Delivery/AccessibilitySwitch.hpp"

#include "Orlune_Vesk/Delivery/AccessibleFocus.hpp"
#include "Orlune_Vesk/Delivery/DesktopQueryThread.hpp"

#include <gio/gio.h>

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <chrono>

namespace orlune {

namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 3000ms;
constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "toolkit-accessibility";

struct State {
    bool busEnabled = false;
    // GNOME's schema with the key is installed.
    bool hasGnomeKey = false;
    bool gnomeKeyOn = false;
};

GSettings* gnomeSettings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return nullptr;
    }
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (schema == nullptr) {
        return nullptr;
    }
    const bool hasKey = g_settings_schema_has_key(schema, kKey) != 0;
    g_settings_schema_unref(schema);
    return hasKey ? g_settings_new(kSchema) : nullptr;
}

State readState() {
    State state;
    state.busEnabled = AccessibleFocus::busEnabled();
    if (GSettings* settings = gnomeSettings()) {
        state.hasGnomeKey = true;
        state.gnomeKeyOn = g_settings_get_boolean(settings, kKey) != 0;
        g_object_unref(settings);
    }
    return state;
}

bool setBusEnabled(bool enabled) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled",
                      g_variant_new_boolean(enabled ? TRUE : FALSE)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

void setGnomeKey(bool on) {
    if (GSettings* settings = gnomeSettings()) {
        g_settings_set_boolean(settings, kKey, on ? TRUE : FALSE);
        g_settings_sync();
        g_object_unref(settings);
    }
}

// Sets what is off; true when the bus says IsEnabled afterwards.
bool turnOn(State before) {
    if (before.hasGnomeKey && !before.gnomeKeyOn) {
        setGnomeKey(true);
    }
    if (!before.busEnabled) {
        setBusEnabled(true);
    }
    return AccessibleFocus::busEnabled();
}

// Sets what is on off; true when the bus no longer says IsEnabled.
bool turnOff(State before) {
    if (before.hasGnomeKey && before.gnomeKeyOn) {
        setGnomeKey(false);
    }
    if (before.busEnabled) {
        setBusEnabled(false);
    }
    return !AccessibleFocus::busEnabled();
}

Task<AccessibilitySwitch::Result> request(AccessibilitySwitch::Ask ask) {
    using Result = AccessibilitySwitch::Result;
    DesktopQueryThread& thread = DesktopQueryThread::accessibility();
    Task<std::optional<State>> reading = thread.ask<State>(&readState, kDeadline);
    const std::optional<State> state = co_await std::move(reading);
    if (!state) {
        co_return Result::failed;
    }
    if (state->busEnabled && (!state->hasGnomeKey || state->gnomeKeyOn)) {
        co_return Result::alreadyOn;
    }
    const bool yes =
        ask(AccessibilitySwitch::title(), AccessibilitySwitch::explanation(state->hasGnomeKey));
    if (!yes) {
        co_return Result::declined;
    }
    const State before = *state;
    Task<std::optional<bool>> switching =
        thread.ask<bool>([before] { return turnOn(before); }, kDeadline);
    const std::optional<bool> on = co_await std::move(switching);
    co_return on.value_or(false) ? Result::turnedOn : Result::failed;
}

Task<AccessibilitySwitch::Result> requestOff(AccessibilitySwitch::Ask ask) {
    using Result = AccessibilitySwitch::Result;
    DesktopQueryThread& thread = DesktopQueryThread::accessibility();
    Task<std::optional<State>> reading = thread.ask<State>(&readState, kDeadline);
    const std::optional<State> state = co_await std::move(reading);
    if (!state) {
        co_return Result::failed;
    }
    if (!state->busEnabled && !state->gnomeKeyOn) {
        co_return Result::alreadyOff;
    }
    if (!ask(AccessibilitySwitch::offTitle(),
             AccessibilitySwitch::offExplanation(state->hasGnomeKey))) {
        co_return Result::declined;
    }
    const State before = *state;
    Task<std::optional<bool>> switching =
        thread.ask<bool>([before] { return turnOff(before); }, kDeadline);
    const std::optional<bool> off = co_await std::move(switching);
    co_return off.value_or(false) ? Result::turnedOff : Result::failed;
}

// A question dialog over `parent` with its yes and no buttons.
AccessibilitySwitch::Ask dialog(QWidget* parent, QString yesTitle, QString noTitle) {
    QPointer<QWidget> owner(parent);
    return [owner, yesTitle, noTitle](const std::string& title, const std::string& text) {
        QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                        QString::fromStdString(text), QMessageBox::NoButton, owner.data());
        QPushButton* yes = box.addButton(yesTitle, QMessageBox::AcceptRole);
        box.addButton(noTitle, QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        box.exec();
        return box.clickedButton() == static_cast<QAbstractButton*>(yes);
    };
}

} // namespace

std::string AccessibilitySwitch::title() {
    return "Turn on accessibility?";
}

std::string AccessibilitySwitch::explanation(bool gnomeSettings) {
    std::string text =
        "Orlune types your dictation into other apps through the desktop's accessibility "
        "interface, and reads the field back to check that the text arrived. Without it, "
        "Orlune can only paste, and cannot tell whether the paste landed.\n\n"
        "Turning it on changes, for your whole desktop session:\n"
        "• the accessibility bus is switched on (IsEnabled)";
    if (gnomeSettings) {
        text += "\n• GNOME's setting \"toolkit-accessibility\" is turned on, so it stays on after "
                "you sign in again";
    }
    // It is the whole desktop's: every program of the session can read them, not only Orlune.
    text += "\n\nApps you open from now on show their text fields to every program on your "
            "desktop that asks, not only to Orlune; apps that are already open may need to be "
            "restarted. You can turn it off again in Orlune's Settings ▸ Global shortcut.";
    return text;
}

std::string AccessibilitySwitch::offTitle() {
    return "Turn off accessibility?";
}

std::string AccessibilitySwitch::offExplanation(bool gnomeSettings) {
    std::string text = "Orlune then only pastes your dictation, and cannot tell whether the paste "
                       "landed.\n\n"
                       "Turning it off changes, for your whole desktop session:\n"
                       "• the accessibility bus is switched off (IsEnabled)";
    if (gnomeSettings) {
        text += "\n• GNOME's setting \"toolkit-accessibility\" is turned off, so it stays off "
                "after you sign in again";
    }
    text += "\n\nScreen readers and other assistive programs stop working too. Apps that are "
            "already open keep showing their text fields until they are restarted.";
    return text;
}

Task<AccessibilitySwitch::Result> AccessibilitySwitch::requestAccessibility(Ask ask) {
    return request(std::move(ask));
}

Task<AccessibilitySwitch::Result> AccessibilitySwitch::requestAccessibility(QWidget* parent) {
    return request(dialog(parent, QStringLiteral("Turn On"), QStringLiteral("Not Now")));
}

Task<AccessibilitySwitch::Result> AccessibilitySwitch::requestTurningOff(Ask ask) {
    return requestOff(std::move(ask));
}

Task<AccessibilitySwitch::Result> AccessibilitySwitch::requestTurningOff(QWidget* parent) {
    return requestOff(dialog(parent, QStringLiteral("Turn Off"), QStringLiteral("Keep On")));
}

} // namespace orlune
