#pragma once

#include "Core/Shortcut/RecordingShortcut.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace orlune {

// The stored form of a shortcut (the key codes of the recorder, which are the codes of the
// shortcut format's home platform) in X11 terms: one table from key code to keysym, and the
// modifier names mapped to X11 modifier masks (command → Super, option → Alt, control → Ctrl,
// shift → Shift). The hot-key layer and the recorder both go through here.
class X11KeyTable {
public:
    struct Entry {
        std::uint32_t keyCode;
        std::uint32_t keysym;
    };

    // X11 core modifier masks the grabs use.
    static constexpr std::uint16_t kShiftMask = 1 << 0;
    static constexpr std::uint16_t kLockMask = 1 << 1;
    static constexpr std::uint16_t kControlMask = 1 << 2;
    static constexpr std::uint16_t kMod1Mask = 1 << 3; // Alt
    static constexpr std::uint16_t kMod4Mask = 1 << 6; // Super

    // Every key code a shortcut may hold, with its keysym.
    static std::span<const Entry> entries();
    // The keysym of a stored key code; none for a code outside the table.
    static std::optional<std::uint32_t> keysym(std::uint32_t keyCode);
    // The stored key code of a keysym (the recorder's direction); letters in either case.
    static std::optional<std::uint32_t> keyCode(std::uint32_t keysym);
    // The X11 modifier mask of a modifier set.
    static std::uint16_t modifierMask(const RecordingShortcut::Modifiers& modifiers);

    // Escape, which cancels a running take.
    static constexpr std::uint32_t kEscapeKeyCode = 53;
    // F10, which with Shift takes the keyboard to the HUD's actions.
    static constexpr std::uint32_t kF10KeyCode = 109;
};

} // namespace orlune
