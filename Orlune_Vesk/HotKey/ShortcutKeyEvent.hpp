#pragma once

#include "Core/Shortcut/RecordingShortcut.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QKeyEvent;

namespace orlune {

// A key press as the shortcut recorder reads it: the key as an X11 keysym, the modifiers held,
// and what the key types when no modifier is held. A value.
struct ShortcutKeyEvent {
    std::uint32_t keysym = 0;
    RecordingShortcut::Modifiers modifiers;
    // Empty for a key that types nothing.
    std::string characters;

    // A Qt key press: the keysym the X server reported where there is one, else the keysym of
    // Qt's key code; Super, Alt, Ctrl and Shift as command, option, control and shift, every
    // other modifier (the keypad, the group switch) ignored.
    static ShortcutKeyEvent from(const QKeyEvent& event);

    // The stored key code of the key (X11KeyTable); none for a key outside the table.
    std::optional<std::uint32_t> keyCode() const;
    // Only a modifier (Shift, Ctrl, Alt, Super and their kin), a lock or a dead key: a key that
    // is never the key of a shortcut by itself.
    bool isModifierKey() const;
};

// The names a shortcut stores for its key, and the conversion of a key press into a shortcut.
struct RecordingShortcutKeys {
    RecordingShortcutKeys() = delete;

    // The 25 named keys by stored key code: Space, Return, Tab, Backspace, Delete, Home, End,
    // Page Up, Page Down, the four arrows and F1 to F12. Escape has no name: it cancels.
    static const std::vector<std::pair<std::uint32_t, std::string_view>>& specialKeyNames();

    // The key's name in the table above; otherwise what it types, trimmed of white space and
    // upper-cased; none when that leaves nothing.
    static std::optional<std::string> keyName(const ShortcutKeyEvent& event);

    // The press as a shortcut: its stored key code, its modifiers and its trimmed name. None for
    // a key without a name or outside the key table. Validity is the recorder's to test.
    static std::optional<RecordingShortcut> fromKeyEvent(const ShortcutKeyEvent& event);
};

} // namespace orlune
