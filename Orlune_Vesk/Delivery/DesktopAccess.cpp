#include "Orlune_Vesk/Delivery/DesktopAccess.hpp"

#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Race.hpp"
#include "Core/Async/Sleep.hpp"
#include "Orlune_Vesk/Delivery/DesktopQueryThread.hpp"

namespace orlune {

namespace {

using namespace std::chrono_literals;

// Backstops for answers that never come. Both are generous: a loaded machine answers late,
// and a late answer taken for a "no" turns a delivery that would have worked into a failure.
// Round trips to the X server (Xlib itself never gives up).
constexpr auto kServerDeadline = 5000ms;
// A walk of an application's accessible tree, or a few calls into it, each of which libatspi
// gives up on by itself (AccessibleFocus's call time-out). Past it the paste takes over.
constexpr auto kAccessibilityDeadline = 3000ms;
constexpr auto kSelectionDeadline = 1000ms;

Task<bool> released(CompletionSource<bool> source) {
    const bool value = co_await source.completion();
    co_return value;
}

Task<bool> stillHeldAfter(std::chrono::milliseconds limit) {
    co_await sleepFor(limit);
    co_return false;
}

Task<bool> waitForRelease(std::shared_ptr<HeldKeys> keys, std::chrono::milliseconds limit) {
    if (!keys || !keys->anyHeld()) {
        co_return true;
    }
    CompletionSource<bool> source;
    keys->whenReleased([source] { source.resolve(true); });
    Task<bool> race = raceFirst(released(source), stillHeldAfter(limit));
    const bool done = co_await std::move(race);
    co_return done;
}

template <class R>
Task<R> askOr(std::function<R()> job, std::chrono::milliseconds deadline, R fallback,
              DesktopQueryThread& thread = DesktopQueryThread::accessibility(),
              std::shared_ptr<bool> stalled = nullptr) {
    Task<std::optional<R>> asking = thread.ask<R>(std::move(job), deadline);
    std::optional<R> answer = co_await std::move(asking);
    if (stalled) {
        *stalled = !answer.has_value();
    }
    if (!answer) {
        co_return fallback;
    }
    co_return std::move(*answer);
}

} // namespace

DesktopAccess::DesktopAccess(std::shared_ptr<X11Desktop> desktop,
                             std::shared_ptr<ClipboardWriting> clipboard,
                             std::shared_ptr<HeldKeys> heldKeys)
    : desktop_(std::move(desktop))
    , clipboard_(std::move(clipboard))
    , heldKeys_(std::move(heldKeys)) {}

std::shared_ptr<DesktopAccess> DesktopAccess::system() {
    return std::make_shared<DesktopAccess>(X11Desktop::open(), OrluneClipboard::system());
}

bool DesktopAccess::isTrusted() const {
    return desktop_ != nullptr && desktop_->hasXTest();
}

Task<DesktopAccess::FrontWindow> DesktopAccess::frontWindow() const {
    std::shared_ptr<X11Desktop> desktop = desktop_;
    if (!desktop) {
        return askOr<FrontWindow>([] { return FrontWindow{}; }, kServerDeadline, FrontWindow{},
                                  DesktopQueryThread::xServer());
    }
    return askOr<FrontWindow>(
        [desktop] {
            FrontWindow front;
            front.window = desktop->frontWindow();
            if (front.window) {
                front.pid = desktop->windowPid(*front.window);
                front.windowClass = desktop->windowClass(*front.window);
            }
            return front;
        },
        kServerDeadline, FrontWindow{}, DesktopQueryThread::xServer());
}

Task<bool> DesktopAccess::accessibilityEnabled() const {
    return askOr<bool>([] { return AccessibleFocus::busEnabled(); }, kAccessibilityDeadline, false,
                       DesktopQueryThread::accessibility(), stalled_);
}

Task<std::optional<AccessibleElement>> DesktopAccess::focusedField(pid_t pid) const {
    return askOr<std::optional<AccessibleElement>>(
        [pid]() -> std::optional<AccessibleElement> {
            std::optional<AccessibleElement> focused = AccessibleFocus::focusedElement(pid);
            // A focused button or list is no text to insert into.
            if (focused && !AccessibleFocus::isEditable(*focused)) {
                return std::nullopt;
            }
            return focused;
        },
        kAccessibilityDeadline, std::optional<AccessibleElement>(),
        DesktopQueryThread::accessibility(), stalled_);
}

Task<bool> DesktopAccess::stillFocused(AccessibleElement field) const {
    return askOr<bool>([field] { return AccessibleFocus::hasFocus(field); }, kAccessibilityDeadline,
                       false, DesktopQueryThread::accessibility(), stalled_);
}

Task<std::optional<AccessibleFocus::InsertionPoint>>
DesktopAccess::insertionPoint(AccessibleElement field) const {
    return askOr<std::optional<AccessibleFocus::InsertionPoint>>(
        [field] { return AccessibleFocus::insertionPoint(field); }, kAccessibilityDeadline,
        std::optional<AccessibleFocus::InsertionPoint>(), DesktopQueryThread::accessibility(),
        stalled_);
}

Task<std::optional<AccessibleFocus::Inserted>> DesktopAccess::insertText(AccessibleElement field,
                                                                         std::string text) const {
    return askOr<std::optional<AccessibleFocus::Inserted>>(
        [field, text] { return AccessibleFocus::insertText(field, text); }, kAccessibilityDeadline,
        std::optional<AccessibleFocus::Inserted>(), DesktopQueryThread::accessibility(), stalled_);
}

Task<bool> DesktopAccess::holdsText(AccessibleElement field, int offset, std::string text) const {
    return askOr<bool>(
        [field, offset, text] { return AccessibleFocus::holdsText(field, offset, text); },
        kAccessibilityDeadline, false, DesktopQueryThread::accessibility(), stalled_);
}

Task<bool> DesktopAccess::keysReleased(std::chrono::milliseconds limit) const {
    return waitForRelease(heldKeys_, limit);
}

Task<std::optional<std::string>> DesktopAccess::primarySelection() const {
    std::shared_ptr<X11Desktop> desktop = desktop_;
    return askOr<std::optional<std::string>>(
        [desktop]() -> std::optional<std::string> {
            if (!desktop) {
                return std::nullopt;
            }
            return desktop->primaryText(kSelectionDeadline);
        },
        kSelectionDeadline + 500ms, std::optional<std::string>(), DesktopQueryThread::xServer());
}

} // namespace orlune
