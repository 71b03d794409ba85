#include "OrluneUI/Kit/KitEnvironment.hpp"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace orlune {
namespace {

constexpr const char* kAppearance = "orlune.appearance";
constexpr const char* kReduceMotion = "orlune.reduceMotion";
constexpr const char* kSimulatedFocus = "orlune.simulatedFocus";
constexpr const char* kExecutor = "orlune.executor";

KitEnvironment::System& systemValues() {
    static KitEnvironment::System values;
    return values;
}

// The nearest value of `name` on the widget or its ancestors.
QVariant inherited(const QWidget* widget, const char* name) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant v = w->property(name);
        if (v.isValid()) {
            return v;
        }
    }
    return {};
}

} // namespace

Appearance KitEnvironment::appearance(const QWidget* widget) {
    const QVariant v = inherited(widget, kAppearance);
    return v.isValid() ? static_cast<Appearance>(v.toInt()) : systemValues().appearance;
}

bool KitEnvironment::reduceMotion(const QWidget* widget) {
    const QVariant v = inherited(widget, kReduceMotion);
    return v.isValid() ? v.toBool() : systemValues().reduceMotion;
}

bool KitEnvironment::simulatedFocus(const QWidget* widget) {
    const QVariant v = inherited(widget, kSimulatedFocus);
    return v.isValid() && v.toBool();
}

Executor* KitEnvironment::executor(const QWidget* widget) {
    const QVariant v = inherited(widget, kExecutor);
    if (v.isValid()) {
        return reinterpret_cast<Executor*>(v.value<quintptr>());
    }
    return Executor::hasMain() ? &Executor::main() : nullptr;
}

Executor::TimePoint KitEnvironment::now(const QWidget* widget) {
    const Executor* e = executor(widget);
    return e != nullptr ? e->now() : ContinuousClock::now();
}

void KitEnvironment::setAppearance(QWidget* widget, std::optional<Appearance> appearance) {
    widget->setProperty(kAppearance,
                        appearance ? QVariant(static_cast<int>(*appearance)) : QVariant());
    notify(widget);
}

void KitEnvironment::setReduceMotion(QWidget* widget, std::optional<bool> reduceMotion) {
    widget->setProperty(kReduceMotion, reduceMotion ? QVariant(*reduceMotion) : QVariant());
    notify(widget);
}

void KitEnvironment::setSimulatedFocus(QWidget* widget, bool simulated) {
    widget->setProperty(kSimulatedFocus, simulated);
    notify(widget);
}

void KitEnvironment::setExecutor(QWidget* widget, Executor* executor) {
    widget->setProperty(kExecutor, QVariant::fromValue(reinterpret_cast<quintptr>(executor)));
}

KitEnvironment::System KitEnvironment::system() {
    return systemValues();
}

void KitEnvironment::setSystem(System system) {
    if (systemValues() == system) {
        return;
    }
    systemValues() = system;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        notify(top);
    }
}

QEvent::Type KitEnvironment::changedEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void KitEnvironment::notify(QWidget* root) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        QEvent event(changedEventType());
        QCoreApplication::sendEvent(w, &event);
        w->update();
    }
}

} // namespace orlune
