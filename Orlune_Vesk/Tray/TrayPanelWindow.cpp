#include "Orlune_Vesk/Tray/TrayPanelWindow.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "Orlune_Vesk/Tray/MenuBarPanel.hpp"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace orlune {

TrayPanelWindow::TrayPanelWindow(MenuBarPanel* panel, Hooks hooks)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , panel_(panel)
    , hooks_(std::move(hooks)) {
    // It takes the keyboard and closes on Escape: a dialog to a screen reader (marked before its
    // title, whose change reads the interface once).
    KitAccessibility::setRole(this, QAccessible::Dialog);
    setWindowTitle(QStringLiteral("Orlune"));
    setObjectName(QStringLiteral("tray.panel.window"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is always as large as the panel wants to be.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    panel_->setParent(this);
    layout->addWidget(panel_);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow*) {
        // Decided once the change has settled: focus moving between the window and its own
        // menus passes through no window at all for a moment.
        QTimer::singleShot(0, this, [this] { checkFocus(); });
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) {
                    QTimer::singleShot(0, this, [this] { checkFocus(); });
                }
            });
}

TrayPanelWindow::~TrayPanelWindow() = default;

void TrayPanelWindow::openAt(const QRect& iconGeometry) {
    anchor_ = iconGeometry.isValid() && !iconGeometry.isEmpty()
                  ? iconGeometry
                  : QRect(QCursor::pos(), QSize(1, 1));
    hadFocus_ = false;
    adjustSize();
    place();
    show();
    raise();
    activateWindow();
}

QPoint TrayPanelWindow::placement(const QRect& anchor, const QSize& size, const QRect& available) {
    int x = anchor.x() + anchor.width() / 2 - size.width() / 2;
    int y = anchor.center().y() < available.center().y() ? anchor.bottom() + 1 + kGap
                                                         : anchor.top() - kGap - size.height();
    // Inside the available area; a window larger than it starts at its top left.
    x = std::max(available.left(), std::min(x, available.right() + 1 - size.width()));
    y = std::max(available.top(), std::min(y, available.bottom() + 1 - size.height()));
    return {x, y};
}

void TrayPanelWindow::place() {
    const QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    move(placement(anchor_, size(), screen->availableGeometry()));
}

void TrayPanelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A section that appears or goes away changes the height: stay beside the anchor.
    if (isVisible()) {
        place();
    }
}

bool TrayPanelWindow::isOwnWindow(const QWindow* window) const {
    for (const QWindow* w = window; w != nullptr; w = w->transientParent()) {
        if (w == windowHandle()) {
            return true;
        }
    }
    // A menu or a dialog of a widget inside the panel.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) {
            for (const QWidget* p = widget; p != nullptr; p = p->parentWidget()) {
                if (p == this) {
                    return true;
                }
            }
        }
    }
    return false;
}

void TrayPanelWindow::checkFocus() {
    if (!isVisible()) {
        return;
    }
    const QWindow* focus = QGuiApplication::focusWindow();
    if (focus != nullptr && focus->isVisible() && isOwnWindow(focus)) {
        hadFocus_ = true;
        return;
    }
    if (QWidget* popup = QApplication::activePopupWidget();
        popup != nullptr && isOwnWindow(popup->windowHandle())) {
        return;
    }
    if (hadFocus_) {
        close();
    }
}

void TrayPanelWindow::regainFocus() {
    if (!isVisible()) {
        return;
    }
    const QWindow* focus = QGuiApplication::focusWindow();
    if (focus != nullptr && focus->isVisible()) {
        return;
    }
    // A menu or dialog of its own closed and left the focus nowhere: it comes back here, as a
    // window manager gives it back to the dialog's parent. Until it has arrived there is no
    // focus to lose.
    hadFocus_ = false;
    activateWindow();
}

void TrayPanelWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TrayPanelWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
    // While it shows: a dialog of its own that closes may leave the focus nowhere.
    qApp->installEventFilter(this);
}

bool TrayPanelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched != this) {
        if (auto* widget = qobject_cast<QWidget*>(watched);
            widget != nullptr && widget->isWindow() && isOwnWindow(widget->windowHandle())) {
            QTimer::singleShot(0, this, [this] { regainFocus(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TrayPanelWindow::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
    hadFocus_ = false;
    if (hooks_.closed) {
        hooks_.closed();
    }
}

} // namespace orlune
