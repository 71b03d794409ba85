#include "tests/Acceptance/Harness/Keyboard.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unicode/utf8.h>

#include <vector>

namespace orlune::acceptance {

namespace {

// Key codes of the modifiers a combination names.
KeySym modifierKeysym(std::string_view name) {
    if (name == "ctrl" || name == "control") {
        return XK_Control_L;
    }
    if (name == "shift") {
        return XK_Shift_L;
    }
    if (name == "alt") {
        return XK_Alt_L;
    }
    if (name == "super") {
        return XK_Super_L;
    }
    return NoSymbol;
}

// The keysym X uses for a Unicode character.
KeySym keysymOf(char32_t c) {
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) {
        return static_cast<KeySym>(c);
    }
    if (c == '\n') {
        return XK_Return;
    }
    if (c == '\t') {
        return XK_Tab;
    }
    return static_cast<KeySym>(0x01000000 | c);
}

} // namespace

Keyboard::Keyboard()
    : display_(XOpenDisplay(nullptr)) {
    if (display_ != nullptr) {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
            XCloseDisplay(display_);
            display_ = nullptr;
        }
    }
}

Keyboard::~Keyboard() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void Keyboard::sync() {
    // A round trip: the server has handled the events before the caller goes on.
    XSync(display_, False);
}

bool Keyboard::press(std::string_view combination) {
    if (display_ == nullptr) {
        return false;
    }
    std::vector<KeyCode> held;
    KeySym key = NoSymbol;
    while (!combination.empty()) {
        const std::size_t plus = combination.find('+', 1);
        const std::string part(combination.substr(0, plus));
        combination =
            plus == std::string_view::npos ? std::string_view() : combination.substr(plus + 1);
        if (!combination.empty()) {
            const KeySym modifier = modifierKeysym(part);
            if (modifier == NoSymbol) {
                return false;
            }
            held.push_back(XKeysymToKeycode(display_, modifier));
        } else {
            key = XStringToKeysym(part.c_str());
        }
    }
    const KeyCode code = key == NoSymbol ? 0 : XKeysymToKeycode(display_, key);
    if (code == 0) {
        return false;
    }
    for (const KeyCode modifier : held) {
        XTestFakeKeyEvent(display_, modifier, True, CurrentTime);
    }
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        XTestFakeKeyEvent(display_, *it, False, CurrentTime);
    }
    sync();
    return true;
}

bool Keyboard::tap(unsigned long keysym, bool withShift) {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    bool shift = withShift;
    KeyCode borrowed = 0;
    if (code != 0) {
        // The shifted level of its key, or the plain one.
        shift = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
    } else {
        // A key code with nothing on it, bound to the character while it is typed.
        int low = 0;
        int high = 0;
        XDisplayKeycodes(display_, &low, &high);
        int perCode = 0;
        KeySym* map =
            XGetKeyboardMapping(display_, static_cast<KeyCode>(low), high - low + 1, &perCode);
        for (int c = high; c >= low && borrowed == 0; --c) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i) {
                empty = empty && map[(c - low) * perCode + i] == NoSymbol;
            }
            if (empty) {
                borrowed = static_cast<KeyCode>(c);
            }
        }
        XFree(map);
        if (borrowed == 0) {
            return false;
        }
        KeySym bound[2] = {keysym, keysym};
        XChangeKeyboardMapping(display_, borrowed, 2, bound, 1);
        sync();
        code = borrowed;
        shift = false;
    }
    const KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
    if (shift) {
        XTestFakeKeyEvent(display_, shiftCode, True, CurrentTime);
    }
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shift) {
        XTestFakeKeyEvent(display_, shiftCode, False, CurrentTime);
    }
    sync();
    if (borrowed != 0) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(display_, borrowed, 2, none, 1);
        sync();
    }
    return true;
}

bool Keyboard::type(std::string_view text) {
    if (display_ == nullptr) {
        return false;
    }
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, length, c);
        if (c < 0 || !tap(keysymOf(static_cast<char32_t>(c)), false)) {
            return false;
        }
    }
    return true;
}

} // namespace orlune::acceptance
