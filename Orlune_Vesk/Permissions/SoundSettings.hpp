#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The desktop's sound settings: what fixes a microphone that reads as denied here (Linux asks
// no permission for it; it reads as denied when no sound server answers or none offers a
// microphone). Found among the installed applications by their desktop entries and started
// through GIO. GUI thread.
class SoundSettings {
public:
    // A desktop entry that opens sound settings, and the desktop (an XDG_CURRENT_DESKTOP name)
    // it belongs to; an empty desktop is a mixer that serves any.
    struct Entry {
        std::string_view desktopId;
        std::string_view desktop;
    };

    SoundSettings() = delete;

    // The known entries, the desktops' own before the mixers.
    static const std::vector<Entry>& entries();
    // The entry to open among the `installed` desktop ids on a desktop whose
    // XDG_CURRENT_DESKTOP names are `currentDesktops`: the current desktop's own settings
    // first, else the first mixer; never another desktop's settings. Pure.
    static std::optional<std::string> choose(const std::vector<std::string>& installed,
                                             const std::vector<std::string>& currentDesktops);
    // The names in $XDG_CURRENT_DESKTOP (colon-separated).
    static std::vector<std::string> currentDesktops();

    // The entry to open on this desktop, read from the installed applications now; none when
    // no sound settings are installed.
    static std::optional<std::string> find();
    // Starts it; false when none is installed or it did not start (logged under
    // "permissions").
    static bool open();
};

} // namespace orlune
