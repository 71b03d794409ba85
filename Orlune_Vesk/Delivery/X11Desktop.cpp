#include "Orlune_Vesk/Delivery/X11Desktop.hpp"

#include "Orlune_Vesk/X11/XcbConnection.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstring>

namespace orlune {

namespace {

constexpr int kMaxWalk = 32;

} // namespace

std::shared_ptr<X11Desktop> X11Desktop::open(const char* display) {
    std::optional<XcbScreenConnection> screen = connectToScreen(display);
    if (!screen) {
        return nullptr;
    }
    // Xlib only for XTest, whose requests raise no errors that Xlib would treat as fatal.
    _XDisplay* xlib = XOpenDisplay(display);
    return std::shared_ptr<X11Desktop>(
        new X11Desktop(screen->connection.release(), screen->root, xlib));
}

X11Desktop::X11Desktop(xcb_connection_t* connection, std::uint32_t root, _XDisplay* display)
    : connection_(connection)
    , root_(root)
    , display_(display) {
    if (display_ != nullptr) {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        hasXTest_ = XTestQueryExtension(display_, &event, &error, &major, &minor) != 0;
    }
    activeWindowAtom_ = atom("_NET_ACTIVE_WINDOW");
    pidAtom_ = atom("_NET_WM_PID");
}

X11Desktop::~X11Desktop() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
    xcb_disconnect(connection_);
}

std::uint32_t X11Desktop::atom(const char* name) const {
    XcbOwned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : 0;
}

std::optional<std::uint32_t> X11Desktop::cardinalProperty(Window window,
                                                          std::uint32_t property) const {
    if (property == 0) {
        return std::nullopt;
    }
    XcbOwned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

std::optional<X11Desktop::Window> X11Desktop::frontWindow() const {
    if (const auto active = cardinalProperty(root_, activeWindowAtom_); active && *active != 0) {
        return *active;
    }
    XcbOwned<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // None (0) and PointerRoot (1) name no window.
    if (!focus || focus->focus <= 1 || focus->focus == root_) {
        return std::nullopt;
    }
    // Walk up from the focus window to the first window that names its process.
    Window window = focus->focus;
    for (int i = 0; i < kMaxWalk && window != 0 && window != root_; ++i) {
        if (windowPid(window)) {
            return window;
        }
        XcbOwned<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        if (!tree) {
            return std::nullopt;
        }
        window = tree->parent;
    }
    return focus->focus;
}

std::optional<pid_t> X11Desktop::windowPid(Window window) const {
    const auto pid = cardinalProperty(window, pidAtom_);
    if (!pid || *pid == 0) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*pid);
}

std::string X11Desktop::windowClass(Window window) const {
    XcbOwned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        nullptr));
    if (!reply || reply->format != 8) {
        return {};
    }
    std::string value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    // Two NUL-terminated strings: the instance and the class.
    for (char& c : value) {
        if (c == '\0') {
            c = ' ';
        }
    }
    while (!value.empty() && value.back() == ' ') {
        value.pop_back();
    }
    return value;
}

bool X11Desktop::activate(Window window) const {
    const bool managed = cardinalProperty(root_, activeWindowAtom_).has_value();
    if (managed) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = activeWindowAtom_;
        event.data.data32[0] = 2; // from a pager: the user asked for it
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }
    return xcb_flush(connection_) > 0;
}

std::optional<std::string> X11Desktop::primaryText(std::chrono::milliseconds limit) const {
    XcbOwned<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, XCB_ATOM_PRIMARY), nullptr));
    if (!owner || owner->owner == XCB_NONE) {
        return std::nullopt;
    }
    if (selectionWindow_ == 0) {
        selectionWindow_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, selectionWindow_, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    const std::uint32_t utf8 = atom("UTF8_STRING");
    const std::uint32_t property = atom("ORLUNE_SELECTION");
    xcb_convert_selection(connection_, selectionWindow_, XCB_ATOM_PRIMARY, utf8, property,
                          XCB_CURRENT_TIME);
    xcb_flush(connection_);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        XcbOwned<xcb_generic_event_t> event(xcb_poll_for_event(connection_));
        if (!event) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_) != 0) {
                return std::nullopt;
            }
            pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(left.count()));
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) {
            continue;
        }
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
        if (notify->requestor != selectionWindow_ || notify->property == XCB_NONE) {
            return std::nullopt;
        }
        // Whole, deleted as it is read; a selection sent in pieces (INCR) is not read.
        XcbOwned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 1, selectionWindow_, property, utf8, 0, 1u << 20),
            nullptr));
        if (!reply || reply->type != utf8 || reply->format != 8) {
            return std::nullopt;
        }
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }
}

bool X11Desktop::sendKey(std::uint32_t keysym, bool press) const {
    if (!hasXTest_) {
        return false;
    }
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) {
        return false;
    }
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
    XFlush(display_);
    return true;
}

} // namespace orlune
