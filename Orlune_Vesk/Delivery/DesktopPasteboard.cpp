#include "Orlune_Vesk/Delivery/DesktopPasteboard.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Insertion/SeparatingSpace.hpp"
#include "Core/Log/LatencyTrace.hpp"
#include "Core/Log/OrluneLog.hpp"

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
// look-up at the release (a held shortcut is a whole take).
constexpr auto kCaptureReleaseWait = 1000ms;
// A held shortcut's take: the field is looked up when the keys come up, however long.
constexpr auto kTakeReleaseWait = std::chrono::milliseconds(std::chrono::hours(1));
// How long a delivery waits for it: the keys would otherwise come back to this process.
constexpr auto kDeliveryReleaseWait = 2000ms;
// A toolkit that has just got its focus back after the grab may report it a moment later; this
// wait happens at the capture or at the release, while the take is still finishing.
constexpr auto kFocusSettle = 60ms;
// How long a readable field has to show the text: an insertion is synchronous in most
// toolkits (a browser hands it to its page, which shows it a moment later), a paste needs the
// target to fetch the clipboard from this loop first, which a loaded machine can take seconds
// over. The text is in the field before these waits; they only decide what is reported.
constexpr auto kInsertConfirmWait = 300ms;
constexpr auto kPasteConfirmWait = 6000ms;
constexpr auto kConfirmStep = 20ms;
// How long a terminal has to fetch a paste from PRIMARY before the user's own selection is
// put back there.
constexpr auto kPrimaryGiveBack = 2000ms;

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
        if (captured.pasteKeys.needsPrimary) {
            captured.previousPrimary = co_await desktop->primarySelection();
        }
        const bool accessible = co_await desktop->accessibilityEnabled();
        const bool released = co_await desktop->keysReleased(kCaptureReleaseWait);
        if (!released && accessible) {
            // A toolkit that still reports its field under the grab (Qt, browsers) is asked now,
            // while the take runs; one that reports none (GTK) is asked again at the release.
            captured.field = co_await desktop->focusedField(*captured.application);
            captured.fieldPending = !captured.field;
        } else if (accessible) {
            captured.field = co_await desktop->focusedField(*captured.application);
            if (!captured.field) {
                co_await sleepFor(kFocusSettle);
                captured.field = co_await desktop->focusedField(*captured.application);
            }
        }
    }
    auto target = std::make_shared<Target>(std::move(desktop), std::move(captured));
    if (target->captured_.fieldPending) {
        target->pendingLookup_ = spawn(Executor::main(), lookUpAtRelease(target));
    }
    co_return target;
}

Task<void> DesktopPasteboard::Target::lookUpAtRelease(std::weak_ptr<Target> weak) {
    std::shared_ptr<DesktopAccess> desktop;
    pid_t application = 0;
    if (const auto self = weak.lock()) {
        desktop = self->desktop_;
        application = *self->captured_.application;
    } else {
        co_return;
    }
    co_await desktop->keysReleased(kTakeReleaseWait);
    std::optional<AccessibleElement> field = co_await desktop->focusedField(application);
    if (!field) {
        co_await sleepFor(kFocusSettle);
        field = co_await desktop->focusedField(application);
    }
    LatencyTrace::mark(field ? "field found after the release" : "no field after the release");
    if (const auto self = weak.lock(); self && !self->field_) {
        self->field_ = std::move(field);
    }
}

bool DesktopPasteboard::Target::isTrusted() const {
    return desktop_->isTrusted();
}

Task<bool> DesktopPasteboard::Target::hasTarget() {
    return isFrontmostTarget();
}

void DesktopPasteboard::Target::copyToPasteboard(const std::string& text) {
    putOnClipboard(forTarget(text));
}

void DesktopPasteboard::Target::putOnClipboard(const std::string& text) {
    desktop_->clipboard().writeText(text);
    if (captured_.pasteKeys.needsPrimary) {
        desktop_->clipboard().writeSelection(text);
    }
}

std::string DesktopPasteboard::Target::forTarget(const std::string& text) const {
    if (!captured_.pasteKeys.terminal) {
        return text;
    }
    // A line break at the end would run what the line holds.
    std::string out = text;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

void DesktopPasteboard::Target::giveBackPrimary() {
    if (!captured_.pasteKeys.needsPrimary) {
        return;
    }
    std::shared_ptr<DesktopAccess> desktop = desktop_;
    std::optional<std::string> previous = captured_.previousPrimary;
    spawn(
        Executor::main(),
        [](std::shared_ptr<DesktopAccess> access, std::optional<std::string> before) -> Task<void> {
            co_await settle(kPrimaryGiveBack);
            access->clipboard().giveBackSelection(before);
        }(std::move(desktop), std::move(previous)));
}

bool DesktopPasteboard::Target::fieldUsable() const {
    return field_.has_value() && !desktop_->accessibilityStalled();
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
    // A field that stopped answering is left for the window's check.
    if (captured.field && !self->desktop_->accessibilityStalled()) {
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
    if (self->pendingLookup_) {
        try {
            co_await *self->pendingLookup_;
        } catch (...) {
        }
        co_return;
    }
    self->field_ = co_await self->desktop_->focusedField(*self->captured_.application);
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
    if (!self->fieldUsable()) {
        co_return false;
    }
    if (self->captured_.pasteKeys.ignoresInsertion) {
        LatencyTrace::mark("insertion left to the paste");
        co_return false;
    }
    const std::optional<AccessibleFocus::Inserted> inserted =
        co_await self->desktop_->insertText(*self->field_, self->forTarget(text));
    LatencyTrace::mark(inserted ? "inserted through the accessibility bus"
                                : "insertion refused or unanswered");
    if (!inserted) {
        co_return false;
    }
    // Some applications accept the call and change nothing.
    Task<bool> checking = waitUntilHeld(self, inserted->offset, inserted->text, kInsertConfirmWait);
    const bool there = co_await std::move(checking);
    LatencyTrace::mark(there ? "insertion read back" : "insertion not read back");
    co_return there;
}

Task<PasteResult> DesktopPasteboard::Target::sendPaste(const std::string& text) {
    return paste(shared_from_this(), text);
}

Task<PasteResult> DesktopPasteboard::Target::paste(std::shared_ptr<Target> self, std::string text) {
    if (isCancelled()) {
        co_return PasteResult::notPosted;
    }
    if (self->field_ && self->desktop_->accessibilityStalled()) {
        OrluneLog::insertion().notice(
            "the field did not answer in time; pasting without reading it back");
    }
    const bool ready = co_await self->isFrontmostTarget();
    if (!ready) {
        co_return PasteResult::notPosted;
    }
    const std::shared_ptr<X11Desktop> x11 = self->desktop_->x11();
    if (!x11 || !x11->hasXTest()) {
        co_return PasteResult::notPosted;
    }
    std::optional<AccessibleFocus::InsertionPoint> point;
    if (self->fieldUsable()) {
        point = co_await self->desktop_->insertionPoint(*self->field_);
    }
    if (isCancelled()) {
        co_return PasteResult::notPosted;
    }
    const std::string plain = self->forTarget(text);
    const std::string sent = point ? SeparatingSpace::joined(point->before, plain) : plain;
    if (sent != plain) {
        self->putOnClipboard(sent);
    }
    const std::vector<std::uint32_t> keys = PasteKeys::keysyms(self->captured_.pasteKeys.chord);
    const std::size_t modifiers = keys.size() - 1;
    // The server queues the keys in order; the target reads them as one chord.
    bool pressed = true;
    for (std::size_t i = 0; i < modifiers && pressed; ++i) {
        pressed = x11->sendKey(keys[i], true);
    }
    if (pressed) {
        x11->sendKey(keys.back(), true);
        x11->sendKey(keys.back(), false);
    }
    for (std::size_t i = modifiers; i-- > 0;) {
        x11->sendKey(keys[i], false);
    }
    LatencyTrace::mark(pressed ? "paste keys sent" : "paste keys not sent");
    if (!pressed) {
        if (sent != plain) {
            self->putOnClipboard(plain);
        }
        co_return PasteResult::notPosted;
    }
    self->giveBackPrimary();
    if (!point) {
        co_return PasteResult::posted;
    }
    PasteResult result = PasteResult::posted;
    try {
        Task<bool> checking = waitUntilHeld(self, point->offset, sent, kPasteConfirmWait);
        const bool arrived = co_await std::move(checking);
        LatencyTrace::mark(arrived ? "paste read back" : "paste not read back");
        result = arrived ? PasteResult::arrived : PasteResult::missing;
    } catch (const Cancelled&) {
    }
    // What stays on the clipboard is the dictation itself.
    if (sent != plain) {
        self->putOnClipboard(plain);
    }
    co_return result;
}

Task<bool> DesktopPasteboard::Target::waitUntilHeld(std::shared_ptr<Target> self, int offset,
                                                    std::string text,
                                                    std::chrono::milliseconds wait) {
    for (auto waited = std::chrono::milliseconds(0);; waited += kConfirmStep) {
        const bool there = co_await self->desktop_->holdsText(*self->field_, offset, text);
        if (there) {
            co_return true;
        }
        if (waited >= wait || self->desktop_->accessibilityStalled()) {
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
