#pragma once

#include "Core/Async/Task.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "Orlune_Vesk/Delivery/AccessibleFocus.hpp"
#include "Orlune_Vesk/Delivery/X11Desktop.hpp"
#include "Orlune_Vesk/HotKey/HeldKeys.hpp"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The desktop as text delivery sees it: the clipboard, the X server (front window, synthetic
// keys), the accessibility bus and the shortcut keys that may still be held. One per
// application, shared by every captured target. Used on the GUI thread; every question to
// another process or the X server runs on a DesktopQueryThread and is awaited with a
// deadline, so a slow or frozen application never stops this loop (which must stay free to
// hand the clipboard to the application that pastes).
class DesktopAccess {
public:
    struct FrontWindow {
        std::optional<X11Desktop::Window> window;
        std::optional<pid_t> pid;
        // WM_CLASS as "instance class".
        std::string windowClass;
    };

    // Null `desktop` (no X server): nothing is in front and no paste can be sent. Null
    // `heldKeys`: no shortcut is ever held.
    DesktopAccess(std::shared_ptr<X11Desktop> desktop, std::shared_ptr<ClipboardWriting> clipboard,
                  std::shared_ptr<HeldKeys> heldKeys = nullptr);

    // $DISPLAY and the system clipboard.
    static std::shared_ptr<DesktopAccess> system();

    const std::shared_ptr<X11Desktop>& x11() const { return desktop_; }
    ClipboardWriting& clipboard() const { return *clipboard_; }
    // The shortcuts whose release delivery waits for; set once the hot keys exist.
    void setHeldKeys(std::shared_ptr<HeldKeys> heldKeys) { heldKeys_ = std::move(heldKeys); }

    // Delivery can reach other applications: the X server has XTest, so a paste can be sent.
    // The accessibility bus is not needed for that; it only adds direct insertion and reading
    // the field back.
    bool isTrusted() const;

    // The window in front, its process and class; nothing in front without an X server or
    // when the server does not answer in time.
    Task<FrontWindow> frontWindow() const;
    // Whether the accessibility bus says IsEnabled; false when it does not answer in time.
    Task<bool> accessibilityEnabled() const;
    // The editable field that has the focus in the application of `pid`.
    Task<std::optional<AccessibleElement>> focusedField(pid_t pid) const;
    // Whether `field` still says it has the focus.
    Task<bool> stillFocused(AccessibleElement field) const;
    // Where text typed into `field` goes (selection start, else the caret).
    Task<std::optional<int>> insertionOffset(AccessibleElement field) const;
    // Inserts `text` into `field`; the offset it begins at when accepted.
    Task<std::optional<int>> insertText(AccessibleElement field, std::string text) const;
    // Whether `field` holds `text` from `offset` on.
    Task<bool> holdsText(AccessibleElement field, int offset, std::string text) const;
    // Waits until no shortcut is held, at most `limit`; true when none is held then.
    Task<bool> keysReleased(std::chrono::milliseconds limit) const;

private:
    std::shared_ptr<X11Desktop> desktop_;
    std::shared_ptr<ClipboardWriting> clipboard_;
    std::shared_ptr<HeldKeys> heldKeys_;
};

} // namespace orlune
