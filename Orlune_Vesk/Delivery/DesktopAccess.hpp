#pragma once

#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "Orlune_Vesk/Delivery/AccessibleFocus.hpp"
#include "Orlune_Vesk/Delivery/X11Desktop.hpp"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The desktop as text delivery sees it: the clipboard, the X server (front window, synthetic
// keys) and the accessibility bus. One per application, shared by every captured target.
// GUI thread.
class DesktopAccess {
public:
    // Null `desktop` (no X server): nothing is in front and no paste can be sent.
    DesktopAccess(std::shared_ptr<X11Desktop> desktop, std::shared_ptr<ClipboardWriting> clipboard);

    // $DISPLAY and the system clipboard.
    static std::shared_ptr<DesktopAccess> system();

    const std::shared_ptr<X11Desktop>& x11() const { return desktop_; }
    ClipboardWriting& clipboard() const { return *clipboard_; }

    // "Trusted": the accessibility bus is on and the X server has XTest.
    bool isTrusted() const;

    std::optional<X11Desktop::Window> frontWindow() const;
    std::optional<pid_t> frontPid() const;
    std::optional<AccessibleElement> focusedElement(pid_t pid) const;

private:
    std::shared_ptr<X11Desktop> desktop_;
    std::shared_ptr<ClipboardWriting> clipboard_;
};

} // namespace orlune
