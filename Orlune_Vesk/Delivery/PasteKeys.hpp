#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orlune {

// The keys that paste in a window, chosen by its WM_CLASS: Ctrl+V in ordinary applications;
// in terminals, where Ctrl+V reaches the shell (quoted insert in bash), the chord the terminal
// binds to paste. xterm and its kin bind none to the clipboard: Shift+Insert pastes their
// PRIMARY selection, so that selection must hold the text too. Pure; any thread.
struct PasteKeys {
    enum class Chord {
        controlV,
        controlShiftV,
        shiftInsert,
    };

    Chord chord = Chord::controlV;
    // The text must be the PRIMARY selection as well as the clipboard.
    bool needsPrimary = false;
    // A terminal: a line break at the end of a paste would run the line.
    bool terminal = false;

    bool operator==(const PasteKeys&) const = default;

    // For a window whose WM_CLASS is "instance class" (either part may name the terminal; case
    // does not matter).
    static PasteKeys forWindowClass(std::string_view windowClass);
    // The X keysyms of the chord, modifiers first, pressed in this order and released in
    // reverse.
    static std::vector<std::uint32_t> keysyms(Chord chord);
};

} // namespace orlune
