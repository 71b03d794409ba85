#pragma once

#include "Core/Async/Executor.hpp"
#include "OrluneUI/Kit/Appearance.hpp"

#include <QEvent>
#include <optional>

class QWidget;

namespace orlune {

// What a control reads from where it is placed, like an environment: the appearance, the
// reduce-motion setting, simulated focus and the executor its timers and animations run on. A
// value set on a widget holds for it and every widget inside it; unset values come from the
// system values the application keeps current (AppearanceMonitor, MotionPreference). GUI thread.
class KitEnvironment {
public:
    struct System {
        Appearance appearance = Appearance::light;
        bool reduceMotion = false;
        bool operator==(const System&) const = default;
    };

    static Appearance appearance(const QWidget* widget);
    static bool reduceMotion(const QWidget* widget);
    static bool simulatedFocus(const QWidget* widget);
    // The executor set on the widget or an ancestor, else the main executor, else none.
    static Executor* executor(const QWidget* widget);
    // The clock animations use: the executor's, else the continuous clock.
    static Executor::TimePoint now(const QWidget* widget);

    // Overrides for `widget` and everything inside it (nullopt removes the override). Each
    // repaints the subtree and tells it through changedEventType().
    static void setAppearance(QWidget* widget, std::optional<Appearance> appearance);
    static void setReduceMotion(QWidget* widget, std::optional<bool> reduceMotion);
    static void setSimulatedFocus(QWidget* widget, bool simulated);
    // The executor stays owned by the caller and must outlive the subtree's use of it.
    static void setExecutor(QWidget* widget, Executor* executor);

    static System system();
    // Stores the system values; on a change every widget of the application is told.
    static void setSystem(System system);

    // Sent to every widget of a subtree whose environment changed.
    static QEvent::Type changedEventType();

private:
    static void notify(QWidget* root);
};

} // namespace orlune
