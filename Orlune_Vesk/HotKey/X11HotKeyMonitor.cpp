#include "Orlune_Vesk/HotKey/X11HotKeyMonitor.hpp"

#include "Orlune_Vesk/HotKey/X11KeyTable.hpp"

namespace orlune {

X11HotKeyMonitor::X11HotKeyMonitor(std::shared_ptr<X11KeyGrabber> grabber)
    : grabber_(std::move(grabber)) {}

X11HotKeyMonitor::~X11HotKeyMonitor() {
    unregister();
}

GlobalHotKeyMonitor::RegistrationResult
X11HotKeyMonitor::registerKey(std::uint32_t keyCode,
                              const RecordingShortcut::Modifiers& modifiers) {
    const std::optional<std::uint32_t> keysym = X11KeyTable::keysym(keyCode);
    const std::optional<std::uint8_t> keycode =
        keysym ? grabber_->keycodeFor(*keysym) : std::nullopt;
    if (!keycode) {
        return RegistrationResult::failed(kNoSuchKey);
    }
    const X11KeyGrabber::Key key{*keycode, X11KeyTable::modifierMask(modifiers)};
    if (current_ == key) {
        return RegistrationResult::registered();
    }
    // The new grab is made before the old one goes, so a refused change keeps the old key.
    int error = 0;
    const auto result = grabber_->grab(
        key,
        [this](bool pressed) {
            if (pressed) {
                keyDown();
            } else {
                keyUp();
            }
        },
        &error);
    switch (result) {
    case X11KeyGrabber::GrabResult::grabbed:
        break;
    case X11KeyGrabber::GrabResult::alreadyInUse:
        return RegistrationResult::alreadyInUse();
    case X11KeyGrabber::GrabResult::failed:
        return RegistrationResult::failed(error);
    }
    if (current_) {
        grabber_->ungrab(*current_);
    }
    current_ = key;
    return RegistrationResult::registered();
}

void X11HotKeyMonitor::unregister() {
    if (current_) {
        grabber_->ungrab(*current_);
        current_.reset();
    }
}

} // namespace orlune
