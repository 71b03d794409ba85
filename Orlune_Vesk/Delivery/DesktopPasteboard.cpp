#include "Orlune_Vesk/Delivery/DesktopPasteboard.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"

#include <X11/keysym.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>

namespace orlune {

namespace {

using namespace std::chrono_literals;

constexpr int kActivationPolls = 10;

// A sleep whose cancellation is ignored: the key sequence must finish once it has begun.
Task<void> settle(std::chrono::milliseconds delay) {
    try {
        co_await sleepFor(delay);
    } catch (const Cancelled&) {
    }
}

bool processAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::string processName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

DesktopPasteboard::Target::Target(std::shared_ptr<DesktopAccess> desktop, Captured captured)
    : desktop_(std::move(desktop))
    , captured_(std::move(captured)) {}

std::shared_ptr<DesktopPasteboard::Target>
DesktopPasteboard::Target::capture(std::shared_ptr<DesktopAccess> desktop) {
    Captured captured;
    captured.window = desktop->frontWindow();
    if (captured.window) {
        captured.application = desktop->x11()->windowPid(*captured.window);
        const std::string windowClass = desktop->x11()->windowClass(*captured.window);
        captured.isTerminal = isTerminalClass(windowClass);
        // The class part of WM_CLASS reads like an application name ("XTerm", "Firefox").
        const auto space = windowClass.rfind(' ');
        captured.applicationName =
            space == std::string::npos ? windowClass : windowClass.substr(space + 1);
    }
    if (captured.application) {
        if (captured.applicationName.empty()) {
            captured.applicationName = processName(*captured.application);
        }
        captured.field = desktop->focusedElement(*captured.application);
        if (captured.field && !AccessibleFocus::isEditable(*captured.field)) {
            // A focused button or list: not a text to insert into, and not a focus to compare
            // (the window is compared instead).
            captured.field.reset();
        }
    }
    return std::make_shared<Target>(std::move(desktop), std::move(captured));
}

bool DesktopPasteboard::Target::isTrusted() const {
    return desktop_->isTrusted();
}

bool DesktopPasteboard::Target::hasTarget() const {
    return isFrontmostTarget();
}

void DesktopPasteboard::Target::copyToPasteboard(const std::string& text) {
    desktop_->clipboard().writeText(text);
}

bool DesktopPasteboard::Target::isFocusUnchanged() const {
    if (!captured_.application || !processAlive(*captured_.application) ||
        *captured_.application == ::getpid()) {
        return false;
    }
    if (captured_.field) {
        const auto current = desktop_->focusedElement(*captured_.application);
        return current && current->isSame(*captured_.field);
    }
    if (captured_.window) {
        const auto current = desktop_->frontWindow();
        return current && *current == *captured_.window;
    }
    return true;
}

bool DesktopPasteboard::Target::isFrontApplication() const {
    const auto front = desktop_->frontPid();
    return front && captured_.application && *front == *captured_.application;
}

bool DesktopPasteboard::Target::isFrontmostTarget() const {
    return isFocusUnchanged() && isFrontApplication();
}

Task<bool> DesktopPasteboard::Target::prepareTarget(TextInsertionIntent intent) {
    if (isCancelled()) {
        co_return false;
    }
    if (intent == TextInsertionIntent::automatic) {
        co_return isFrontmostTarget();
    }
    if (!captured_.window || !captured_.application) {
        co_return false;
    }
    if (!isFrontApplication()) {
        if (!desktop_->x11() || !desktop_->x11()->activate(*captured_.window)) {
            co_return false;
        }
        for (int attempt = 0; attempt < kActivationPolls; ++attempt) {
            if (isCancelled()) {
                co_return false;
            }
            if (isFrontApplication()) {
                break;
            }
            co_await settle(50ms);
        }
    }
    if (isCancelled()) {
        co_return false;
    }
    co_return isFrontmostTarget();
}

bool DesktopPasteboard::Target::insertDirectly(const std::string& text) {
    if (!captured_.field || !isFrontmostTarget()) {
        return false;
    }
    return AccessibleFocus::insertText(*captured_.field, text);
}

Task<bool> DesktopPasteboard::Target::sendPaste() {
    // The sleeps hand the loop back: the target fetches the clipboard from this process while
    // it handles the keys.
    co_await settle(100ms);
    if (isCancelled() || !isFrontmostTarget()) {
        co_return false;
    }
    const std::shared_ptr<X11Desktop> x11 = desktop_->x11();
    if (!x11 || !x11->hasXTest()) {
        co_return false;
    }
    const bool shift = captured_.isTerminal;
    if (!x11->sendKey(XK_Control_L, true)) {
        co_return false;
    }
    if (shift) {
        x11->sendKey(XK_Shift_L, true);
    }
    co_await settle(10ms);
    if (isCancelled() || !isFrontmostTarget()) {
        // Leave no modifier held.
        if (shift) {
            x11->sendKey(XK_Shift_L, false);
        }
        x11->sendKey(XK_Control_L, false);
        co_return false;
    }
    x11->sendKey(XK_v, true);
    co_await settle(10ms);
    x11->sendKey(XK_v, false);
    co_await settle(10ms);
    if (shift) {
        x11->sendKey(XK_Shift_L, false);
    }
    x11->sendKey(XK_Control_L, false);
    co_return true;
}

std::optional<std::string> DesktopPasteboard::Target::applicationName() const {
    if (captured_.applicationName.empty()) {
        return std::nullopt;
    }
    return captured_.applicationName;
}

bool DesktopPasteboard::Target::acceptsExplicitPaste() const {
    return captured_.application && processAlive(*captured_.application) &&
           *captured_.application != ::getpid();
}

DesktopPasteboard::DesktopPasteboard(std::shared_ptr<DesktopAccess> desktop)
    : desktop_(std::move(desktop)) {}

std::shared_ptr<InsertionTarget> DesktopPasteboard::captureFocusedTarget() {
    return Target::capture(desktop_);
}

bool DesktopPasteboard::isTerminalClass(std::string_view windowClass) {
    static constexpr std::array<std::string_view, 16> kTerminals{
        "xterm",   "uxterm",    "urxvt",      "rxvt",         "gnome-terminal", "konsole",
        "kitty",   "alacritty", "terminator", "tilix",        "xfce4-terminal", "st-256color",
        "wezterm", "foot",      "lxterminal", "mate-terminal"};
    const std::string lower = lowered(windowClass);
    std::size_t start = 0;
    while (start <= lower.size()) {
        const std::size_t end = lower.find(' ', start);
        const std::string_view part = std::string_view(lower).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        for (const std::string_view t : kTerminals) {
            if (part == t) {
                return true;
            }
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

} // namespace orlune
