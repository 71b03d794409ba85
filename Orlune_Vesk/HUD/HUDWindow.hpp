#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace orlune {

class LiveHotKeyHUD;

// The floating window the hot-key HUD shows in: frameless, above other windows, a notification
// window that task bars skip, and never taking the keyboard, except while the rewrite prompt
// asks for it; then it gives the keyboard back to the window that had it. It sits at the
// bottom centre of the screen that holds the pointer (else the primary screen), 24 points
// above the bottom of its available area; where the compositor places windows itself
// (Wayland), where it is put. Clicks outside the drawn pieces reach the windows below: on X11
// its shape is the pieces' outlines. With a compositing manager it is translucent and shows
// the pill's glow; without one the same pieces are drawn as opaque cards. GUI thread.
class HUDWindow final : public QWidget {
    Q_OBJECT

public:
    using NativeWindow = std::uint32_t;
    struct Hooks {
        // The window in front, and bringing one back; absent without an X server.
        std::function<std::optional<NativeWindow>()> frontWindow;
        std::function<void(NativeWindow)> activate;
        // Whether a compositing manager runs; asked once, at construction. False when absent.
        std::function<bool()> isComposited;
    };

    static constexpr int kBottomGap = 24;
    // The opaque window's own colour: heroGradientBottom.
    static inline const QColor kOpaqueBase = QColor(0x14, 0x29, 0x1F);

    explicit HUDWindow(Hooks hooks);
    ~HUDWindow() override;

    // Replaces the content with a run's view (owned from here on).
    void setView(LiveHotKeyHUD* view);
    LiveHotKeyHUD* view() const;

    // Places the window and puts it in front without activating it.
    void orderFront();
    void orderOut();
    bool isShown() const { return isVisible(); }
    void setAcceptsKeyboard(bool accepts);
    bool acceptsKeyboard() const { return acceptsKeyboard_; }
    // The pointer in this window's coordinates.
    std::pair<double, double> pointer() const;
    bool isComposited() const { return composited_; }

    // Where the window goes on a screen whose available area is `available`. Pure.
    static QPoint placement(const QRect& available);

    // Sets the shape again from the view's pieces.
    void updateShape();

private:
    Hooks hooks_;
    bool composited_ = false;
    bool acceptsKeyboard_ = false;
    std::optional<NativeWindow> previousFront_;
    QPointer<LiveHotKeyHUD> view_;
};

} // namespace orlune
