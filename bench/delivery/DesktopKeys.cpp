#include "bench/delivery/DesktopKeys.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>

namespace orlune::bench {

DesktopKeys::DesktopKeys()
    : display_(XOpenDisplay(nullptr)) {}

DesktopKeys::~DesktopKeys() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void DesktopKeys::shortcut(bool press) {
    if (display_ == nullptr) {
        return;
    }
    constexpr std::array<KeySym, 3> kChord{XK_Control_L, XK_Shift_L, XK_space};
    if (press) {
        for (const KeySym key : kChord) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        }
    } else {
        for (auto key = kChord.rbegin(); key != kChord.rend(); ++key) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
        }
    }
    XSync(display_, False);
}

std::string DesktopKeys::windowName(unsigned long window) {
    if (display_ == nullptr || window == 0) {
        return {};
    }
    const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(display_, window, netName, 0, 1024, False, utf8, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr && type == utf8 && format == 8) {
        out.assign(reinterpret_cast<const char*>(data), items);
    } else {
        XTextProperty name{};
        if (XGetWMName(display_, window, &name) != 0 && name.value != nullptr) {
            out.assign(reinterpret_cast<const char*>(name.value), name.nitems);
            XFree(name.value);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return out;
}

} // namespace orlune::bench
