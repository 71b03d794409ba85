#include "Orlune_Vesk/Panes/Personalize/PaneListView.hpp"

#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShortcuts.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

namespace orlune {

PaneListView::PaneListView(QWidget* parent)
    : QListView(parent) {
    // A row's menu from the keyboard: the Menu key, or Shift+F10 where there is none.
    KitShortcuts::installMenuKey(this);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setResizeMode(QListView::Adjust);
    setFocusPolicy(Qt::StrongFocus);
    // The pane paints the canvas behind the rows.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Window, Qt::transparent);
    setPalette(clear);
}

bool PaneListView::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == KitEnvironment::changedEventType()) {
        PlatformLook::applyToWidget(verticalScrollBar(), KitEnvironment::appearance(this));
    }
    return QListView::event(event);
}

bool PaneListView::run(const QString& title, const QModelIndex& index) const {
    const auto found = std::find_if(actions_.begin(), actions_.end(),
                                    [&](const Action& a) { return a.title == title; });
    if (found == actions_.end() || !index.isValid() || !found->run) {
        return false;
    }
    found->run(index);
    return true;
}

void PaneListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    if (index.isValid() && event->modifiers() == Qt::NoModifier) {
        for (const Action& action : actions_) {
            if (std::find(action.keys.begin(), action.keys.end(), event->key()) !=
                action.keys.end()) {
                action.run(index);
                event->accept();
                return;
            }
        }
    }
    QListView::keyPressEvent(event);
}

void PaneListView::contextMenuEvent(QContextMenuEvent* event) {
    QModelIndex index =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (!index.isValid() || actions_.empty()) {
        return;
    }
    setCurrentIndex(index);
    QMenu menu(this);
    for (const Action& action : actions_) {
        QAction* entry = menu.addAction(action.title);
        if (!action.symbol.empty()) {
            PlatformLook::setSymbol(entry, action.symbol);
        }
        // The row may go while the menu is open: run on the model's row as it is then.
        const QPersistentModelIndex row(index);
        connect(entry, &QAction::triggered, this, [run = action.run, row] {
            if (row.isValid() && run) {
                run(row);
            }
        });
    }
    PlatformLook::applyToMenu(&menu, KitEnvironment::appearance(this));
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : viewport()->mapToGlobal(visualRect(index).center());
    menu.exec(at);
}

} // namespace orlune
