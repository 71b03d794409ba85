#include "Orlune_Vesk/HotKey/X11KeyGrabber.hpp"

#include "Orlune_Vesk/HotKey/X11KeyTable.hpp"
#include "Orlune_Vesk/X11/XcbConnection.hpp"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QSocketNotifier>

namespace orlune {

namespace {

constexpr std::uint8_t kBadAccess = 10;
// Modifier bits a grab cares about: Shift, Control, Mod1 (Alt) and Mod4 (Super).
constexpr std::uint16_t kRelevant = X11KeyTable::kShiftMask | X11KeyTable::kControlMask |
                                    X11KeyTable::kMod1Mask | X11KeyTable::kMod4Mask;

} // namespace

std::shared_ptr<X11KeyGrabber> X11KeyGrabber::connect(const char* display) {
    std::optional<XcbScreenConnection> screen = connectToScreen(display);
    if (!screen) {
        return nullptr;
    }
    return std::shared_ptr<X11KeyGrabber>(
        new X11KeyGrabber(screen->connection.release(), screen->root));
}

X11KeyGrabber::X11KeyGrabber(xcb_connection_t* connection, std::uint32_t root)
    : connection_(connection)
    , root_(root)
    , symbols_(xcb_key_symbols_alloc(connection)) {
    // Detectable auto-repeat: a held key sends repeated presses and no fake releases.
    XcbOwned<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
        connection_,
        xcb_xkb_use_extension(connection_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (use && use->supported) {
        const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        XcbOwned<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
            connection_,
            xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
            nullptr));
        detectableAutoRepeat_ = flags && (flags->value & flag) != 0;
    }
    // The modifier bit Num Lock sits on (Mod2 on most keyboards).
    if (const auto numLock = keycodeFor(XK_Num_Lock)) {
        XcbOwned<xcb_get_modifier_mapping_reply_t> map(xcb_get_modifier_mapping_reply(
            connection_, xcb_get_modifier_mapping(connection_), nullptr));
        if (map) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
            const int perModifier = map->keycodes_per_modifier;
            for (int m = 0; m < 8; ++m) {
                for (int k = 0; k < perModifier; ++k) {
                    if (codes[m * perModifier + k] == *numLock) {
                        numLockMask_ = static_cast<std::uint16_t>(1u << m);
                    }
                }
            }
        }
    }
    notifier_ =
        new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

X11KeyGrabber::~X11KeyGrabber() {
    for (const auto& [key, registered] : grabs_) {
        for (const std::uint16_t mods : variants(key.modifiers)) {
            xcb_ungrab_key(connection_, key.keycode, root_, mods);
        }
    }
    xcb_flush(connection_);
    if (symbols_ != nullptr) {
        xcb_key_symbols_free(symbols_);
    }
    xcb_disconnect(connection_);
}

std::optional<std::uint8_t> X11KeyGrabber::keycodeFor(std::uint32_t keysym) const {
    if (symbols_ == nullptr) {
        return std::nullopt;
    }
    XcbOwned<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols_, keysym));
    if (!codes || codes.get()[0] == XCB_NO_SYMBOL) {
        return std::nullopt;
    }
    return codes.get()[0];
}

std::vector<std::uint16_t> X11KeyGrabber::variants(std::uint16_t modifiers) const {
    std::vector<std::uint16_t> out{modifiers,
                                   static_cast<std::uint16_t>(modifiers | X11KeyTable::kLockMask)};
    if (numLockMask_ != 0) {
        out.push_back(static_cast<std::uint16_t>(modifiers | numLockMask_));
        out.push_back(
            static_cast<std::uint16_t>(modifiers | numLockMask_ | X11KeyTable::kLockMask));
    }
    return out;
}

X11KeyGrabber::GrabResult X11KeyGrabber::grab(Key key, Handler handler, int* error) {
    if (grabs_.contains(key)) {
        grabs_[key].handler = std::move(handler);
        return GrabResult::grabbed;
    }
    const std::vector<std::uint16_t> mods = variants(key.modifiers);
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t m : mods) {
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, m, key.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    std::optional<std::uint8_t> failure;
    std::vector<bool> ok;
    for (const auto cookie : cookies) {
        XcbOwned<xcb_generic_error_t> e(xcb_request_check(connection_, cookie));
        ok.push_back(!e);
        if (e && !failure) {
            failure = e->error_code;
        }
    }
    readQueuedEventsLater();
    if (failure) {
        // Leave nothing of a half-made grab behind.
        for (std::size_t i = 0; i < mods.size(); ++i) {
            if (ok[i]) {
                xcb_ungrab_key(connection_, key.keycode, root_, mods[i]);
            }
        }
        xcb_flush(connection_);
        if (error != nullptr) {
            *error = *failure;
        }
        return *failure == kBadAccess ? GrabResult::alreadyInUse : GrabResult::failed;
    }
    grabs_[key] = Registered{std::move(handler), false};
    return GrabResult::grabbed;
}

void X11KeyGrabber::releaseFromAnyThread(Key key) const {
    // xcb serialises requests from several threads itself; variants() reads only what the
    // constructor set.
    for (const std::uint16_t m : variants(key.modifiers)) {
        xcb_ungrab_key(connection_, key.keycode, root_, m);
    }
    xcb_flush(connection_);
}

void X11KeyGrabber::ungrab(Key key) {
    if (grabs_.erase(key) == 0) {
        return;
    }
    for (const std::uint16_t m : variants(key.modifiers)) {
        xcb_ungrab_key(connection_, key.keycode, root_, m);
    }
    xcb_flush(connection_);
    notifyIfReleased();
}

bool X11KeyGrabber::anyHeld() const {
    for (const auto& [key, registered] : grabs_) {
        if (registered.held) {
            return true;
        }
    }
    return false;
}

void X11KeyGrabber::whenReleased(std::function<void()> callback) {
    if (!anyHeld()) {
        callback();
        return;
    }
    onReleased_.push_back(std::move(callback));
}

void X11KeyGrabber::notifyIfReleased() {
    if (onReleased_.empty() || anyHeld()) {
        return;
    }
    std::vector<std::function<void()>> waiting;
    waiting.swap(onReleased_);
    for (const auto& callback : waiting) {
        callback();
    }
}

void X11KeyGrabber::readEvents() {
    std::vector<XcbOwned<xcb_generic_event_t>> events;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        events.emplace_back(event);
    }
    while (!events.empty()) {
        for (std::size_t i = 0; i < events.size(); ++i) {
            const std::uint8_t type = events[i]->response_type & 0x7f;
            if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
                continue;
            }
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(events[i].get());
            // Without detectable auto-repeat a repeat is a release and a press at the same time.
            if (type == XCB_KEY_RELEASE && i + 1 < events.size() &&
                (events[i + 1]->response_type & 0x7f) == XCB_KEY_PRESS) {
                const auto* next =
                    reinterpret_cast<const xcb_key_press_event_t*>(events[i + 1].get());
                if (next->detail == key->detail && next->time == key->time) {
                    ++i;
                    continue;
                }
            }
            dispatch(type == XCB_KEY_PRESS, key->detail, key->state);
        }
        // A handler's round trip on this connection (the Escape grab a take's start makes)
        // reads what the server sent meanwhile into xcb's queue, where the socket notifier never
        // reports it: a quick tap's release would wait there for the next press.
        events.clear();
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
            events.emplace_back(event);
        }
    }
    if (xcb_connection_has_error(connection_) != 0) {
        notifier_->setEnabled(false);
        // No release will come from a broken connection.
        for (auto& [key, registered] : grabs_) {
            registered.held = false;
        }
        notifyIfReleased();
    }
}

void X11KeyGrabber::readQueuedEventsLater() {
    // The same for a round trip made outside a handler.
    QMetaObject::invokeMethod(this, &X11KeyGrabber::readEvents, Qt::QueuedConnection);
}

void X11KeyGrabber::dispatch(bool pressed, std::uint8_t keycode, std::uint16_t state) {
    if (pressed) {
        const auto it = grabs_.find(Key{keycode, static_cast<std::uint16_t>(state & kRelevant)});
        if (it == grabs_.end() || it->second.held) {
            return;
        }
        it->second.held = true;
        // Copied: the handler may change the grabs.
        const Handler handler = it->second.handler;
        handler(true);
        return;
    }
    // A release counts for the held grab of that key, whatever modifiers are still down.
    for (auto& [key, registered] : grabs_) {
        if (key.keycode == keycode && registered.held) {
            registered.held = false;
            const Handler handler = registered.handler;
            handler(false);
            notifyIfReleased();
            return;
        }
    }
}

} // namespace orlune
