#include "OrluneUI/Kit/KitShortcuts.hpp"

#include "OrluneUI/Kit/OrluneSize.hpp"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

namespace orlune {

QShortcut* KitShortcuts::installFind(QWidget* widget, std::function<void()> action) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), widget);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, widget, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return shortcut;
}

QSize KitShortcuts::minimumHitTarget(QSize size) {
    const int side = static_cast<int>(OrluneSize::minimumHitTarget);
    return QSize(std::max(size.width(), side), std::max(size.height(), side));
}

} // namespace orlune
