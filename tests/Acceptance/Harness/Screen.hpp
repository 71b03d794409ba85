#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlune::acceptance {

// The private X server's screen and its top-level windows, read with xcb.
namespace screen {

// Saves what the root window shows as a PNG file; false when it could not.
bool saveScreenshot(const std::filesystem::path& file);

// A mapped top-level window, with the pid, title and WM_CLASS (instance and class) its client
// set.
struct Window {
    std::uint32_t id = 0;
    pid_t pid = 0;
    std::string title;
    std::string instanceName;
    std::string className;
    // Where it is on the root window (there is no window manager to frame it).
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
std::vector<Window> windows();
// The first mapped window of process `pid` (with this title when given).
std::optional<Window> findWindow(pid_t pid, const std::optional<std::string>& title = {});
// Gives the window the X input focus (there is no window manager to do it), waiting until the
// server has done so.
bool focus(std::uint32_t window);

} // namespace screen

} // namespace orlune::acceptance
