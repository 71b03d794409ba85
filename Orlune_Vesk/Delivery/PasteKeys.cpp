#include "Orlune_Vesk/Delivery/PasteKeys.hpp"

#include <X11/keysym.h>

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace orlune {

namespace {

using Chord = PasteKeys::Chord;

// WM_CLASS parts, lower-cased. Terminals not named here get Ctrl+V like any window.
constexpr std::array<std::pair<std::string_view, Chord>, 33> kTerminals{{
    // Shift+Insert pastes PRIMARY; no default key pastes the clipboard.
    {"xterm", Chord::shiftInsert},
    {"uxterm", Chord::shiftInsert},
    {"lxterm", Chord::shiftInsert},
    {"rxvt", Chord::shiftInsert},
    {"urxvt", Chord::shiftInsert},
    {"rxvt-unicode", Chord::shiftInsert},
    {"aterm", Chord::shiftInsert},
    {"eterm", Chord::shiftInsert},
    // VTE terminals.
    {"gnome-terminal", Chord::controlShiftV},
    {"gnome-terminal-server", Chord::controlShiftV},
    {"org.gnome.console", Chord::controlShiftV},
    {"kgx", Chord::controlShiftV},
    {"tilix", Chord::controlShiftV},
    {"terminator", Chord::controlShiftV},
    {"xfce4-terminal", Chord::controlShiftV},
    {"mate-terminal", Chord::controlShiftV},
    {"lxterminal", Chord::controlShiftV},
    {"guake", Chord::controlShiftV},
    {"tilda", Chord::controlShiftV},
    {"sakura", Chord::controlShiftV},
    {"terminology", Chord::controlShiftV},
    // Qt and GPU terminals.
    {"konsole", Chord::controlShiftV},
    {"yakuake", Chord::controlShiftV},
    {"qterminal", Chord::controlShiftV},
    {"kitty", Chord::controlShiftV},
    {"alacritty", Chord::controlShiftV},
    {"wezterm", Chord::controlShiftV},
    {"org.wezfurlong.wezterm", Chord::controlShiftV},
    {"foot", Chord::controlShiftV},
    {"com.mitchellh.ghostty", Chord::controlShiftV},
    // st binds Ctrl+Shift+V to the clipboard.
    {"st", Chord::controlShiftV},
    {"st-256color", Chord::controlShiftV},
    {"stterm", Chord::controlShiftV},
}};

// WM_CLASS parts of the browsers whose fields ignore an accessible insertion.
constexpr std::array<std::string_view, 2> kInsertionIgnoring{{"firefox", "firefox-esr"}};

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

PasteKeys PasteKeys::forWindowClass(std::string_view windowClass) {
    const std::string lower = lowered(windowClass);
    PasteKeys out;
    std::size_t start = 0;
    while (start < lower.size()) {
        const std::size_t end = std::min(lower.find(' ', start), lower.size());
        const std::string_view part = std::string_view(lower).substr(start, end - start);
        for (const auto& [name, chord] : kTerminals) {
            if (part == name) {
                return PasteKeys{chord, chord == Chord::shiftInsert, true};
            }
        }
        for (const std::string_view name : kInsertionIgnoring) {
            out.ignoresInsertion = out.ignoresInsertion || part == name;
        }
        start = end + 1;
    }
    return out;
}

std::vector<std::uint32_t> PasteKeys::keysyms(Chord chord) {
    switch (chord) {
    case Chord::controlV:
        return {XK_Control_L, XK_v};
    case Chord::controlShiftV:
        return {XK_Control_L, XK_Shift_L, XK_v};
    case Chord::shiftInsert:
        return {XK_Shift_L, XK_Insert};
    }
    return {XK_Control_L, XK_v};
}

} // namespace orlune
