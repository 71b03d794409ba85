#include "Orlune_Vesk/HotKey/X11KeyTable.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <array>

namespace orlune {

namespace {

using Entry = X11KeyTable::Entry;

// Key codes of the US layout's keys, by position; the special keys match the recorder's table
// of names (Space, Return, the arrows, F1 to F12 …).
constexpr std::array kEntries{
    Entry{0, XK_a},
    Entry{1, XK_s},
    Entry{2, XK_d},
    Entry{3, XK_f},
    Entry{4, XK_h},
    Entry{5, XK_g},
    Entry{6, XK_z},
    Entry{7, XK_x},
    Entry{8, XK_c},
    Entry{9, XK_v},
    Entry{11, XK_b},
    Entry{12, XK_q},
    Entry{13, XK_w},
    Entry{14, XK_e},
    Entry{15, XK_r},
    Entry{16, XK_y},
    Entry{17, XK_t},
    Entry{18, XK_1},
    Entry{19, XK_2},
    Entry{20, XK_3},
    Entry{21, XK_4},
    Entry{22, XK_6},
    Entry{23, XK_5},
    Entry{24, XK_equal},
    Entry{25, XK_9},
    Entry{26, XK_7},
    Entry{27, XK_minus},
    Entry{28, XK_8},
    Entry{29, XK_0},
    Entry{30, XK_bracketright},
    Entry{31, XK_o},
    Entry{32, XK_u},
    Entry{33, XK_bracketleft},
    Entry{34, XK_i},
    Entry{35, XK_p},
    Entry{36, XK_Return},
    Entry{37, XK_l},
    Entry{38, XK_j},
    Entry{39, XK_apostrophe},
    Entry{40, XK_k},
    Entry{41, XK_semicolon},
    Entry{42, XK_backslash},
    Entry{43, XK_comma},
    Entry{44, XK_slash},
    Entry{45, XK_n},
    Entry{46, XK_m},
    Entry{47, XK_period},
    Entry{48, XK_Tab},
    Entry{49, XK_space},
    Entry{50, XK_grave},
    Entry{51, XK_BackSpace},
    Entry{53, XK_Escape},
    Entry{65, XK_KP_Decimal},
    Entry{67, XK_KP_Multiply},
    Entry{69, XK_KP_Add},
    Entry{75, XK_KP_Divide},
    Entry{76, XK_KP_Enter},
    Entry{78, XK_KP_Subtract},
    Entry{81, XK_KP_Equal},
    Entry{82, XK_KP_0},
    Entry{83, XK_KP_1},
    Entry{84, XK_KP_2},
    Entry{85, XK_KP_3},
    Entry{86, XK_KP_4},
    Entry{87, XK_KP_5},
    Entry{88, XK_KP_6},
    Entry{89, XK_KP_7},
    Entry{91, XK_KP_8},
    Entry{92, XK_KP_9},
    Entry{96, XK_F5},
    Entry{97, XK_F6},
    Entry{98, XK_F7},
    Entry{99, XK_F3},
    Entry{100, XK_F8},
    Entry{101, XK_F9},
    Entry{103, XK_F11},

    Entry{109, XK_F10},
    Entry{111, XK_F12},

    Entry{115, XK_Home},
    Entry{116, XK_Prior},
    Entry{117, XK_Delete},
    Entry{118, XK_F4},
    Entry{119, XK_End},
    Entry{120, XK_F2},
    Entry{121, XK_Next},
    Entry{122, XK_F1},
    Entry{123, XK_Left},
    Entry{124, XK_Right},
    Entry{125, XK_Down},
    Entry{126, XK_Up},
};

} // namespace

std::span<const Entry> X11KeyTable::entries() {
    return kEntries;
}

std::optional<std::uint32_t> X11KeyTable::keysym(std::uint32_t keyCode) {
    const auto it = std::find_if(kEntries.begin(), kEntries.end(),
                                 [keyCode](const Entry& e) { return e.keyCode == keyCode; });
    if (it == kEntries.end()) {
        return std::nullopt;
    }
    return it->keysym;
}

std::optional<std::uint32_t> X11KeyTable::keyCode(std::uint32_t keysym) {
    // Upper-case letters are the same keys as their lower-case keysyms.
    if (keysym >= XK_A && keysym <= XK_Z) {
        keysym += XK_a - XK_A;
    }
    const auto it = std::find_if(kEntries.begin(), kEntries.end(),
                                 [keysym](const Entry& e) { return e.keysym == keysym; });
    if (it == kEntries.end()) {
        return std::nullopt;
    }
    return it->keyCode;
}

std::uint16_t X11KeyTable::modifierMask(const RecordingShortcut::Modifiers& modifiers) {
    std::uint16_t mask = 0;
    for (const auto m : modifiers) {
        switch (m) {
        case RecordingShortcut::Modifier::control:
            mask |= kControlMask;
            break;
        case RecordingShortcut::Modifier::option:
            mask |= kMod1Mask;
            break;
        case RecordingShortcut::Modifier::shift:
            mask |= kShiftMask;
            break;
        case RecordingShortcut::Modifier::command:
            mask |= kMod4Mask;
            break;
        }
    }
    return mask;
}

} // namespace orlune
