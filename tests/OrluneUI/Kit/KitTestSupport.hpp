#pragma once

#include "Core/Async/ManualExecutor.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"

#include <QAccessible>
#include <QApplication>
#include <QWidget>
#include <string>

namespace orlune::test {

// A shown top-level window whose kit controls run on a virtual clock.
struct Window {
    ManualExecutor executor;
    QWidget root;

    explicit Window(int width = 480, int height = 320) {
        KitEnvironment::setExecutor(&root, &executor);
        KitEnvironment::setAppearance(&root, Appearance::light);
        root.resize(width, height);
    }
    ~Window() { executor.runUntilIdle(); }
    void show() {
        root.show();
        QApplication::processEvents();
    }
};

// What assistive technology reads of a widget, through QAccessible.
struct Spoken {
    QString name;
    QString description;
    QString value;
    QAccessible::Role role;
    QAccessible::State state;
    int children;
};

inline Spoken spoken(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return {a->text(QAccessible::Name),
            a->text(QAccessible::Description),
            a->text(QAccessible::Value),
            a->role(),
            a->state(),
            a->childCount()};
}

// Presses through the accessibility action, as a screen reader does.
inline void pressAccessibly(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace orlune::test
