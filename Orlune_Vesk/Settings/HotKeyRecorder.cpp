/*
 * Records one shortcut by filtering the whole application's events between start and stop. A key
 * press goes from the event filter to handle, which ends the capture, stores a refusal text or
 * offers the shortcut to the capture callback. The global grab is paused before the filter is
 * installed and resumed after it is removed. Observers are told through one callback after the
 * state has changed, so they can read the new values from it.
 */
#include "Orlune_Vesk/Settings/HotKeyRecorder.hpp"

#include "OrluneFeatures/Settings/HotkeyRegistrationStatus.hpp"
#include "Orlune_Vesk/HotKey/X11KeyTable.hpp"

#include <QCoreApplication>
#include <QKeyEvent>

namespace orlune {

HotKeyRecorder::HotKeyRecorder(ShortcutGrabPause grab, QObject* parent)
    : QObject(parent)
    , grab_(std::move(grab)) {}

HotKeyRecorder::~HotKeyRecorder() {
    // Cleared before stop, so an observer is not called back about an object that is being
    // destroyed.
    onChange_ = nullptr;
    stop();
}

void HotKeyRecorder::start(OnCapture onCapture) {
    stop();
    onCapture_ = std::move(onCapture);
    capturing_ = true;
    message_.reset();
    if (grab_.pause) {
        grab_.pause();
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        listening_ = true;
    }
    changed();
}

void HotKeyRecorder::stop() {
    if (listening_) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->removeEventFilter(this);
        }
        listening_ = false;
    }
    onCapture_ = nullptr;
    // The flag falls before resume and the observer run, so a nested stop from either returns here
    // and the grab is resumed once per capture.
    if (!capturing_) {
        return;
    }
    capturing_ = false;
    if (grab_.resume) {
        grab_.resume();
    }
    changed();
}

void HotKeyRecorder::handle(const ShortcutKeyEvent& event) {
    if (!capturing_ || event.isModifierKey()) {
        return;
    }
    // Only the key code is compared, so Escape with modifiers held also ends the capture.
    if (event.keyCode() == X11KeyTable::kEscapeKeyCode) {
        stop();
        return;
    }
    const std::optional<RecordingShortcut> shortcut = RecordingShortcutKeys::fromKeyEvent(event);
    if (!shortcut) {
        setMessage(std::string(kNoKey));
        return;
    }
    if (!shortcut->isValid()) {
        setMessage(std::string(HotkeyRegistrationStatus::kNeedsModifier));
        return;
    }
    // Starts as a refusal with empty text, not as "none": without a callback the press shows
    // kCannotUse and the capture goes on.
    Refusal refusal = std::string();
    if (onCapture_) {
        // The callback may end the capture itself; keep it alive while it runs.
        const OnCapture callback = onCapture_;
        refusal = callback(*shortcut);
    }
    if (!refusal) {
        stop();
        return;
    }
    setMessage(refusal->empty() ? std::string(kCannotUse) : *refusal);
}

bool HotKeyRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (!capturing_) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed, so that no shortcut of the application fires; the press follows.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        event->accept();
        handle(ShortcutKeyEvent::from(*key));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void HotKeyRecorder::setMessage(std::optional<std::string> message) {
    // Repeating the same refused press, or holding it down, leaves the text equal and does not
    // notify the observer again.
    if (message_ == message) {
        return;
    }
    message_ = std::move(message);
    changed();
}

void HotKeyRecorder::changed() const {
    if (onChange_) {
        // A copy: the observer may replace the callback.
        const auto onChange = onChange_;
        onChange();
    }
}

} // namespace orlune
