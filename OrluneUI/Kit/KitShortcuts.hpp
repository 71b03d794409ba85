#pragma once

#include <QSize>
#include <functional>

class QAbstractItemView;
class QShortcut;
class QWidget;

namespace orlune {

// Small shared helpers for keyboard and hit areas.
class KitShortcuts {
public:
    // Ctrl+F (the Linux form of the find shortcut) runs `action` while `widget`'s window is
    // active. The shortcut is owned by `widget`.
    static QShortcut* installFind(QWidget* widget, std::function<void()> action);
    // Shift+F10, the desktop's key for a context menu where a keyboard has no Menu key, opens
    // `view`'s context menu at its current row, as the Menu key does. Owned by `view`.
    static void installMenuKey(QAbstractItemView* view);
    // A size grown to the 44-point minimum hit target; larger sizes are kept.
    static QSize minimumHitTarget(QSize size);
};

} // namespace orlune
