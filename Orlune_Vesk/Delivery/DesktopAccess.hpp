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
    // Where text typed into `field` goes (selection start, else the caret) and what stands
    // before it.
    Task<std::optional<AccessibleFocus::InsertionPoint>>
    insertionPoint(AccessibleElement field) const;
    // Inserts `text` into `field` after the blank that separates it from a word before it;
    // where and what went in when accepted.
    Task<std::optional<AccessibleFocus::Inserted>> insertText(AccessibleElement field,
                                                              std::string text) const;
    // Whether `field` holds `text` from `offset` on.
    Task<bool> holdsText(AccessibleElement field, int offset, std::string text) const;
    // Waits until no shortcut is held, at most `limit`; true when none is held then.
    Task<bool> keysReleased(std::chrono::milliseconds limit) const;
    // The text of the PRIMARY selection as its owner gives it; none without an owner, without
    // an X server or when the owner does not answer in time.
    Task<std::optional<std::string>> primarySelection() const;

    // The latest question to the accessibility bus ran out of time: the application it asked
    // is busy or frozen, and the questions after it wait behind it on the accessibility
    // thread. Delivery then leaves the field alone and pastes. False again once one answers.
    bool accessibilityStalled() const { return *stalled_; }

private:
    std::shared_ptr<X11Desktop> desktop_;
    std::shared_ptr<ClipboardWriting> clipboard_;
    std::shared_ptr<HeldKeys> heldKeys_;
    // Shared with the questions under way, which may end after this object.
    std::shared_ptr<bool> stalled_ = std::make_shared<bool>(false);
};

} // namespace orlune
