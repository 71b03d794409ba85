#include "Orlune_Vesk/Delivery/DesktopPasteboard.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>

namespace orlune {

namespace {

using namespace std::chrono_literals;

// A window brought back for an explicit paste: polled every 50 ms until it is in front, then
// until its field has the focus again, which a loaded machine gives it a while later.
constexpr int kActivationPolls = 40;
constexpr int kFocusReturnPolls = 40;
// How long a capture waits for the shortcut's release before it leaves the field to the
// delivery (a held shortcut is a whole take).
constexpr auto kCaptureReleaseWait = 1000ms;
// How long a delivery waits for it: the keys would otherwise come back to this process.
constexpr auto kDeliveryReleaseWait = 2000ms;
// A toolkit that has just got its focus back after the grab may report it a moment later.
constexpr auto kFocusSettle = 60ms;
// How long a readable field has to show the text: an insertion is synchronous in the
// toolkits, a paste needs the target to fetch the clipboard from this loop first, which a
// loaded machine can take seconds over. Only a paste that never shows waits it out.
constexpr auto kInsertConfirmWait = 300ms;
constexpr auto kPasteConfirmWait = 6000ms;
constexpr auto kConfirmStep = 20ms;
// A field that does not say where its caret is cannot be read back after the paste; a busy
// application's first answer may be a time-out.
constexpr int kOffsetAttempts = 3;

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

} // namespace

DesktopPasteboard::Target::Target(std::shared_ptr<DesktopAccess> desktop, Captured captured)
    : desktop_(std::move(desktop))
    , captured_(std::move(captured))
    , field_(captured_.field) {}

Task<std::shared_ptr<DesktopPasteboard::Target>>
DesktopPasteboard::Target::capture(std::shared_ptr<DesktopAccess> desktop) {
    Captured captured;
    // The window now, while the shortcut may still be down: the window manager's active
    // window does not change for a grab.
    const DesktopAccess::FrontWindow front = co_await desktop->frontWindow();
    captured.window = front.window;
    captured.application = front.pid;
    captured.pasteKeys = PasteKeys::forWindowClass(front.windowClass);
    // The class part of WM_CLASS reads like an application name ("XTerm", "Firefox").
    const auto space = front.windowClass.rfind(' ');
    captured.applicationName =
        space == std::string::npos ? front.windowClass : front.windowClass.substr(space + 1);
    if (captured.application && *captured.application != ::getpid()) {
        if (captured.applicationName.empty()) {
            captured.applicationName = processName(*captured.application);
        }
        const bool released = co_await desktop->keysReleased(kCaptureReleaseWait);
        const bool accessible = co_await desktop->accessibilityEnabled();
        if (!released) {
            captured.fieldPending = accessible;
        } else if (accessible) {
            captured.field = co_await desktop->focusedField(*captured.application);
            if (!captured.field) {
                co_await sleepFor(kFocusSettle);
                captured.field = co_await desktop->focusedField(*captured.application);
            }
        }
    }
    co_return std::make_shared<Target>(std::move(desktop), std::move(captured));
}

bool DesktopPasteboard::Target::isTrusted() const {
    return desktop_->isTrusted();
}

Task<bool> DesktopPasteboard::Target::hasTarget() {
    return isFrontmostTarget();
}

void DesktopPasteboard::Target::copyToPasteboard(const std::string& text) {
    desktop_->clipboard().writeText(text);
    if (captured_.pasteKeys.needsPrimary) {
        desktop_->clipboard().writeSelection(text);
    }
}

Task<bool> DesktopPasteboard::Target::isFocusUnchanged() {
    return focusCheck(shared_from_this(), false);
}

Task<bool> DesktopPasteboard::Target::isFrontmostTarget() {
    return focusCheck(shared_from_this(), true);
}

Task<bool> DesktopPasteboard::Target::focusCheck(std::shared_ptr<Target> self, bool requireFront) {
    const Captured& captured = self->captured_;
    if (!captured.application || !processAlive(*captured.application) ||
        *captured.application == ::getpid()) {
        co_return false;
    }
    const DesktopAccess::FrontWindow front = co_await self->desktop_->frontWindow();
    if (requireFront && front.pid != captured.application) {
        co_return false;
    }
    if (captured.field) {
        const bool focused = co_await self->desktop_->stillFocused(*captured.field);
        co_return focused;
    }
    if (captured.window) {
        co_return front.window == captured.window;
    }
    co_return true;
}

Task<bool> DesktopPasteboard::Target::isFrontApplication(std::shared_ptr<Target> self) {
    const DesktopAccess::FrontWindow front = co_await self->desktop_->frontWindow();
    co_return front.pid&& front.pid == self->captured_.application;
}

Task<void> DesktopPasteboard::Target::findPendingField(std::shared_ptr<Target> self) {
    if (!self->captured_.fieldPending || self->field_ || !self->captured_.application) {
        co_return;
    }
    self->field_ = co_await self->desktop_->focusedField(*self->captured_.application);
    if (!self->field_) {
        co_await sleepFor(kFocusSettle);
        self->field_ = co_await self->desktop_->focusedField(*self->captured_.application);
    }
}

Task<bool> DesktopPasteboard::Target::prepareTarget(TextInsertionIntent intent) {
    return prepare(shared_from_this(), intent);
}

Task<bool> DesktopPasteboard::Target::prepare(std::shared_ptr<Target> self,
                                              TextInsertionIntent intent) {
    if (isCancelled()) {
        co_return false;
    }
    // While the shortcut is down the target has no focus and the keys would come back here.
    co_await self->desktop_->keysReleased(kDeliveryReleaseWait);
    if (intent == TextInsertionIntent::explicitPaste) {
        // The focus is compared once the window is back: here a field or window in the
        // background never says it has the focus.
        if (!self->captured_.window || !self->captured_.application ||
            !self->acceptsExplicitPaste()) {
            co_return false;
        }
        const bool inFront = co_await isFrontApplication(self);
        if (!inFront) {
            if (!self->desktop_->x11() ||
                !self->desktop_->x11()->activate(*self->captured_.window)) {
                co_return false;
            }
            for (int attempt = 0; attempt < kActivationPolls; ++attempt) {
                if (isCancelled()) {
                    co_return false;
                }
                const bool now = co_await isFrontApplication(self);
                if (now) {
                    break;
                }
                co_await settle(50ms);
            }
        }
    }
    if (isCancelled()) {
        co_return false;
    }
    Task<void> finding = findPendingField(self);
    co_await std::move(finding);
    const bool ready = co_await self->isFrontmostTarget();
    if (ready || intent != TextInsertionIntent::explicitPaste) {
        co_return ready;
    }
    for (int attempt = 0; attempt < kFocusReturnPolls; ++attempt) {
        if (isCancelled()) {
            co_return false;
        }
        co_await settle(50ms);
        const bool back = co_await self->isFrontmostTarget();
        if (back) {
            co_return true;
        }
    }
    co_return false;
}

Task<bool> DesktopPasteboard::Target::insertDirectly(const std::string& text) {
    return insert(shared_from_this(), text);
}

Task<bool> DesktopPasteboard::Target::insert(std::shared_ptr<Target> self, std::string text) {
    if (!self->field_) {
        co_return false;
    }
    const std::optional<int> offset = co_await self->desktop_->insertText(*self->field_, text);
    if (!offset) {
        co_return false;
    }
    // Some applications accept the call and change nothing (a browser's text area).
    Task<bool> checking = waitUntilHeld(self, *offset, text, kInsertConfirmWait);
    const bool there = co_await std::move(checking);
    co_return there;
}

Task<PasteResult> DesktopPasteboard::Target::sendPaste(const std::string& text) {
    return paste(shared_from_this(), text);
}

Task<PasteResult> DesktopPasteboard::Target::paste(std::shared_ptr<Target> self, std::string text) {
    // The sleeps hand the loop back: the target fetches the clipboard from this process while
    // it handles the keys.
    co_await settle(100ms);
    if (isCancelled()) {
        co_return PasteResult::notPosted;
    }
    const bool ready = co_await self->isFrontmostTarget();
    if (!ready) {
        co_return PasteResult::notPosted;
    }
    const std::shared_ptr<X11Desktop> x11 = self->desktop_->x11();
    if (!x11 || !x11->hasXTest()) {
        co_return PasteResult::notPosted;
    }
    std::optional<int> offset;
    for (int attempt = 0; self->field_ && !offset && attempt < kOffsetAttempts; ++attempt) {
        if (isCancelled()) {
            co_return PasteResult::notPosted;
        }
        offset = co_await self->desktop_->insertionOffset(*self->field_);
    }
    const std::vector<std::uint32_t> keys = PasteKeys::keysyms(self->captured_.pasteKeys.chord);
    const std::size_t modifiers = keys.size() - 1;
    const auto releaseModifiers = [&x11, &keys, modifiers] {
        for (std::size_t i = modifiers; i-- > 0;) {
            x11->sendKey(keys[i], false);
        }
    };
    for (std::size_t i = 0; i < modifiers; ++i) {
        if (!x11->sendKey(keys[i], true)) {
            releaseModifiers();
            co_return PasteResult::notPosted;
        }
    }
    co_await settle(10ms);
    bool stillThere = false;
    if (!isCancelled()) {
        stillThere = co_await self->isFrontmostTarget();
    }
    if (!stillThere) {
        // Leave no modifier held.
        releaseModifiers();
        co_return PasteResult::notPosted;
    }
    x11->sendKey(keys.back(), true);
    co_await settle(10ms);
    x11->sendKey(keys.back(), false);
    co_await settle(10ms);
    releaseModifiers();
    if (!offset) {
        co_return PasteResult::posted;
    }
    try {
        Task<bool> checking = waitUntilHeld(self, *offset, text, kPasteConfirmWait);
        const bool arrived = co_await std::move(checking);
        co_return arrived ? PasteResult::arrived : PasteResult::missing;
    } catch (const Cancelled&) {
        co_return PasteResult::posted;
    }
}

Task<bool> DesktopPasteboard::Target::waitUntilHeld(std::shared_ptr<Target> self, int offset,
                                                    std::string text,
                                                    std::chrono::milliseconds wait) {
    for (auto waited = std::chrono::milliseconds(0);; waited += kConfirmStep) {
        const bool there = co_await self->desktop_->holdsText(*self->field_, offset, text);
        if (there) {
            co_return true;
        }
        if (waited >= wait) {
            co_return false;
        }
        co_await sleepFor(kConfirmStep);
    }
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

namespace {

Task<std::shared_ptr<InsertionTarget>> captureTarget(std::shared_ptr<DesktopAccess> desktop) {
    std::shared_ptr<DesktopPasteboard::Target> target =
        co_await DesktopPasteboard::Target::capture(std::move(desktop));
    co_return target;
}

} // namespace

Task<std::shared_ptr<InsertionTarget>> DesktopPasteboard::captureFocusedTarget() {
    return captureTarget(desktop_);
}

} // namespace orlune
