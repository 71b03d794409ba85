#include "Orlune_Vesk/Delivery/DesktopAccess.hpp"

namespace orlune {

DesktopAccess::DesktopAccess(std::shared_ptr<X11Desktop> desktop,
                             std::shared_ptr<ClipboardWriting> clipboard)
    : desktop_(std::move(desktop))
    , clipboard_(std::move(clipboard)) {}

std::shared_ptr<DesktopAccess> DesktopAccess::system() {
    return std::make_shared<DesktopAccess>(X11Desktop::open(), OrluneClipboard::system());
}

bool DesktopAccess::isTrusted() const {
    return desktop_ != nullptr && desktop_->hasXTest() && AccessibleFocus::busEnabled();
}

std::optional<X11Desktop::Window> DesktopAccess::frontWindow() const {
    return desktop_ ? desktop_->frontWindow() : std::nullopt;
}

std::optional<pid_t> DesktopAccess::frontPid() const {
    const auto window = frontWindow();
    return window ? desktop_->windowPid(*window) : std::nullopt;
}

std::optional<AccessibleElement> DesktopAccess::focusedElement(pid_t pid) const {
    return AccessibleFocus::focusedElement(pid);
}

} // namespace orlune
