#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orlune {

// How a window takes text, chosen by its WM_CLASS: the keys that paste (Ctrl+V in ordinary
// applications; in terminals, where Ctrl+V reaches the shell (quoted insert in bash), the chord
// the terminal binds to paste; xterm and its kin bind none to the clipboard: Shift+Insert pastes
// their PRIMARY selection, so that selection must hold the text too), and whether its fields
// take an insertion over the accessibility bus at all. Pure; any thread.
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
    // Firefox accepts the accessibility bus's insertion into a page's field and changes
    // nothing: the text goes in by the paste at once instead of after a read-back that never
    // shows it.
    bool ignoresInsertion = false;

    bool operator==(const PasteKeys&) const = default;

    // For a window whose WM_CLASS is "instance class" (either part may name the terminal or the
    // browser; case does not matter).
    static PasteKeys forWindowClass(std::string_view windowClass);
    // The X keysyms of the chord, modifiers first, pressed in this order and released in
    // reverse.
    static std::vector<std::uint32_t> keysyms(Chord chord);
};

} // namespace orlune
