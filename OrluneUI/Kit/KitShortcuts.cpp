#include "OrluneUI/Kit/KitShortcuts.hpp"

#include "OrluneUI/Kit/OrluneSize.hpp"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

namespace orlune {
namespace {

// Turns Shift+F10 on an item view into the context menu event the Menu key gives.
class MenuKey final : public QObject {
public:
    explicit MenuKey(QAbstractItemView* view)
        : QObject(view)
        , view_(view) {
        view_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != view_ || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier) {
            return false;
        }
        const QRect row = view_->visualRect(view_->currentIndex());
        const QPoint at = row.isValid() ? row.center() : view_->viewport()->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, view_->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view_->viewport(), &menu);
        return true;
    }

private:
    QAbstractItemView* view_;
};

} // namespace

void KitShortcuts::installMenuKey(QAbstractItemView* view) {
    new MenuKey(view);
}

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
