#include "tests/Acceptance/Harness/Screen.hpp"

#include "Core/Base/CHandle.hpp"

#include <xcb/xcb.h>

#include <QImage>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace orlune::acceptance::screen {

namespace {

using Connection = CHandle<xcb_connection_t, xcb_disconnect>;

template <typename T>
using Reply = CHandle<T, std::free>;

Connection connect() {
    Connection connection(xcb_connect(nullptr, nullptr));
    if (connection && xcb_connection_has_error(connection.get()) != 0) {
        connection.reset();
    }
    return connection;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string textProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                         xcb_atom_t type) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 8) {
        return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

} // namespace

bool saveScreenshot(const std::filesystem::path& file) {
    const Connection connection = connect();
    if (!connection) {
        return false;
    }
    xcb_connection_t* c = connection.get();
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root->root, 0, 0,
                                          root->width_in_pixels, root->height_in_pixels, ~0U),
                            nullptr));
    // The server's 24-bit visual in 32-bit pixels, which is Qt's RGB32 on a little-endian machine.
    if (!image || image->depth != 24) {
        return false;
    }
    const QImage picture(xcb_get_image_data(image.get()), root->width_in_pixels,
                         root->height_in_pixels, QImage::Format_RGB32);
    std::filesystem::create_directories(file.parent_path());
    return picture.save(QString::fromStdString(file.string()), "PNG");
}

std::vector<Window> windows() {
    std::vector<Window> out;
    const Connection connection = connect();
    if (!connection) {
        return out;
    }
    xcb_connection_t* c = connection.get();
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t nameAtom = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root->root), nullptr));
    if (!tree) {
        return out;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        Window entry{.id = window};
        if (const Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
            geometry) {
            entry.x = geometry->x;
            entry.y = geometry->y;
            entry.width = geometry->width;
            entry.height = geometry->height;
        }
        const Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4) {
            entry.pid = static_cast<pid_t>(
                *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())));
        }
        entry.title = textProperty(c, window, nameAtom, utf8);
        if (entry.title.empty()) {
            entry.title = textProperty(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        }
        // WM_CLASS is two texts, each ended by a NUL: the instance, then the class.
        const std::string wmClass = textProperty(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        if (const std::size_t end = wmClass.find('\0'); end != std::string::npos) {
            entry.instanceName = wmClass.substr(0, end);
            const std::string rest = wmClass.substr(end + 1);
            entry.className = rest.substr(0, rest.find('\0'));
        }
        out.push_back(std::move(entry));
    }
    return out;
}

std::optional<Window> findWindow(pid_t pid, const std::optional<std::string>& title) {
    for (Window& window : windows()) {
        if (window.pid == pid && (!title || window.title == *title)) {
            return std::move(window);
        }
    }
    return std::nullopt;
}

bool focus(std::uint32_t window) {
    const Connection connection = connect();
    if (!connection) {
        return false;
    }
    xcb_connection_t* c = connection.get();
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return reply && reply->focus == window;
}

} // namespace orlune::acceptance::screen
