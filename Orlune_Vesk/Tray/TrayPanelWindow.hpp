#pragma once

#include <QRect>
#include <QWidget>
#include <functional>

class QWindow;

namespace orlune {

class MenuBarPanel;

// The window the tray's panel opens in: frameless, on top, as large as the panel. Opened by
// the tray icon's activation, it is placed at the icon where the tray host says where the icon
// is, else at the pointer, beside that point (below it in the upper half of the screen, above
// it in the lower half) and kept inside the screen's available area. It takes the focus and
// closes when the focus goes to another application or to a window that is not its own (its
// menus and dialogs keep it open; a dialog of its own that closes gives the focus back to it),
// and on Escape. GUI thread.
class TrayPanelWindow final : public QWidget {
    Q_OBJECT

public:
    struct Hooks {
        // Runs once it has closed.
        std::function<void()> closed;
    };

    // Takes `panel` as its content.
    TrayPanelWindow(MenuBarPanel* panel, Hooks hooks);
    ~TrayPanelWindow() override;

    // Opens the window at `iconGeometry` (empty: at the pointer) and gives it the focus.
    void openAt(const QRect& iconGeometry);

    MenuBarPanel* panel() const { return panel_; }

    // Where a window of `size` goes for an anchor (the icon, or the pointer as a 1-point
    // rectangle) on a screen whose available area is `available`. Pure.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& available);
    // The gap between the anchor and the window.
    static constexpr int kGap = 4;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void checkFocus();
    void regainFocus();
    bool isOwnWindow(const QWindow* window) const;

    MenuBarPanel* panel_;
    Hooks hooks_;
    QRect anchor_;
    // The focus reached the window since it opened: only then can it lose it.
    bool hadFocus_ = false;
};

} // namespace orlune
