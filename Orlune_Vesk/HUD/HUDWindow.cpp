#include "Orlune_Vesk/HUD/HUDWindow.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "Orlune_Vesk/HUD/LiveHotKeyHUD.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace orlune {

namespace {

constexpr Qt::WindowFlags kFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                   Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;

} // namespace

HUDWindow::HUDWindow(Hooks hooks)
    : QWidget(nullptr, kFlags)
    , hooks_(std::move(hooks)) {
    // A window of its own to a screen reader, not an unnamed filler; marked before anything
    // that tells assistive technology of a change, which reads the interface once.
    KitAccessibility::setRole(this, QAccessible::Window);
    setObjectName(QStringLiteral("hud.window"));
    setWindowTitle(QStringLiteral("Orlune Vesk dictation"));
    setAccessibleName(QStringLiteral("Dictation"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    composited_ = hooks_.isComposited && hooks_.isComposited();
    if (composited_) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // Inside its shape an opaque window shows this where a piece's edge is antialiased.
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, kOpaqueBase);
        setPalette(palette);
        setAutoFillBackground(true);
    }
    setFixedSize(LiveHotKeyHUD::kWidth, LiveHotKeyHUD::kHeight);
}

HUDWindow::~HUDWindow() = default;

LiveHotKeyHUD* HUDWindow::view() const {
    return view_.data();
}

void HUDWindow::setView(LiveHotKeyHUD* view) {
    if (view_) {
        view_->hide();
        view_->deleteLater();
    }
    view_ = view;
    if (view_) {
        view_->setParent(this);
        view_->move(0, 0);
        view_->setOnContentChanged([this] { updateShape(); });
        view_->setComposited(composited_);
        view_->show();
    }
    updateShape();
}

QPoint HUDWindow::placement(const QRect& available) {
    return {available.center().x() + 1 - LiveHotKeyHUD::kWidth / 2,
            available.bottom() + 1 - kBottomGap - LiveHotKeyHUD::kHeight};
}

void HUDWindow::orderFront() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    // Without a screen the window keeps its last place.
    if (screen != nullptr) {
        move(placement(screen->availableGeometry()));
    }
    updateShape();
    show();
    raise();
}

void HUDWindow::orderOut() {
    setAcceptsKeyboard(false);
    hide();
}

void HUDWindow::setAcceptsKeyboard(bool accepts) {
    if (accepts == acceptsKeyboard_) {
        return;
    }
    acceptsKeyboard_ = accepts;
    QWindow* window = windowHandle();
    if (accepts) {
        previousFront_ = hooks_.frontWindow ? hooks_.frontWindow() : std::nullopt;
        setAttribute(Qt::WA_X11DoNotAcceptFocus, false);
        if (window != nullptr) {
            window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        }
        activateWindow();
        if (window != nullptr) {
            window->requestActivate();
        }
        return;
    }
    setAttribute(Qt::WA_X11DoNotAcceptFocus, true);
    if (window != nullptr) {
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    }
    // The keyboard goes back to the window that had it before the prompt.
    if (previousFront_ && hooks_.activate && isActiveWindow()) {
        hooks_.activate(*previousFront_);
    }
    previousFront_.reset();
}

std::pair<double, double> HUDWindow::pointer() const {
    const QPoint local = mapFromGlobal(QCursor::pos());
    return {double(local.x()), double(local.y())};
}

void HUDWindow::updateShape() {
    // A compositor may place the window where it likes and takes no shape from clients that
    // do not ask: the shape is X11's.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    QRegion region = view_ ? view_->contentRegion(composited_) : QRegion();
    if (region.isEmpty()) {
        // An empty mask would mean none: keep one point, which takes no clicks that matter.
        region = QRegion(0, 0, 1, 1);
    }
    if (region != mask()) {
        setMask(region);
    }
}

} // namespace orlune
