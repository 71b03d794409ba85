#include "Orlune_Vesk/App/DisplayAvailability.hpp"

#include "Core/Base/FileDescriptor.hpp"
#include "Orlune_Vesk/X11/XcbConnection.hpp"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace orlune {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The platforms QT_QPA_PLATFORM lists ("wayland;xcb", "xcb:option"), by name alone.
std::vector<std::string> listedPlatforms(const std::string& setting) {
    std::vector<std::string> names;
    std::string_view rest(setting);
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        entry = entry.substr(0, entry.find(':'));
        if (!entry.empty()) {
            names.emplace_back(entry);
        }
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return names;
}

bool xServerAnswers(const std::string& display) {
    int screen = 0;
    const XcbConnection connection(xcb_connect(display.c_str(), &screen));
    return connection && xcb_connection_has_error(connection.get()) == 0;
}

bool compositorAnswers(const std::string& display) {
    std::string path = display;
    if (!path.starts_with('/')) {
        const std::string runtime = variable("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return false;
        }
        path = runtime + "/" + display;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socket.valid() && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address),
                                       sizeof address) == 0;
}

} // namespace

std::optional<std::string> DisplayAvailability::unavailableReason() {
    const std::string x = variable("DISPLAY");
    const std::string wayland = variable("WAYLAND_DISPLAY");
    std::vector<std::string> platforms = listedPlatforms(variable("QT_QPA_PLATFORM"));
    if (platforms.empty()) {
        platforms = {"wayland", "xcb"};
    }
    std::vector<std::string> tried;
    for (const std::string& platform : platforms) {
        if (platform == "xcb") {
            if (x.empty()) {
                tried.emplace_back("DISPLAY is not set");
            } else if (xServerAnswers(x)) {
                return std::nullopt;
            } else {
                tried.push_back("the X display " + x + " does not answer");
            }
        } else if (platform.starts_with("wayland")) {
            if (wayland.empty()) {
                tried.emplace_back("WAYLAND_DISPLAY is not set");
            } else if (compositorAnswers(wayland)) {
                return std::nullopt;
            } else {
                tried.push_back("the Wayland display " + wayland + " does not answer");
            }
        } else {
            // offscreen, minimal, vnc, eglfs…: Qt needs no desktop for these.
            return std::nullopt;
        }
    }
    std::string why;
    for (const std::string& part : tried) {
        why += (why.empty() ? "" : "; ") + part;
    }
    return "no display is available (" + why + "); start Orlune from a desktop session";
}

} // namespace orlune
