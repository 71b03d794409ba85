#pragma once

#include "Core/Base/RawEnum.hpp"
#include "Core/Json/Json.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlune {

// The global recording hot key: a key code, the modifiers that must be held and the key's label.
// The key code and modifier names are the stored form; the hot-key layer maps them to X11.
class RecordingShortcut {
public:
    enum class Modifier { control, option, shift, command };
    using Modifiers = std::set<Modifier>;

    // Stores key code and modifiers as given and the key label trimmed of white space and line
    // breaks.
    RecordingShortcut(std::uint32_t keyCode, Modifiers modifiers, std::string_view key);

    // Control-Shift-Space (key code 49): the fallback when nothing valid is stored.
    static const RecordingShortcut& defaultShortcut();

    // The display name of a modifier as Linux desktops write it: Ctrl, Alt, Shift, Super.
    static std::string_view symbol(Modifier modifier);

    std::uint32_t keyCode() const { return keyCode_; }
    const Modifiers& modifiers() const { return modifiers_; }
    const std::string& key() const { return key_; }

    // A non-empty key and at least one of command, control or option (shift alone is not enough).
    bool isValid() const;
    // The modifier names in the order command, option, control, shift, then the key label,
    // joined with "+" ("Ctrl+Shift+Space").
    std::string displayText() const;

    bool operator==(const RecordingShortcut&) const = default;

    // {"keyCode": n, "modifiers": [raw...], "key": "..."}.
    Json toJson() const;
    // All three keys required; unknown modifier names fail, repeats count once. The key label is
    // read as it stands and validity is not checked.
    static RecordingShortcut fromJson(const Json& json);

private:
    struct Unchecked {};
    RecordingShortcut(Unchecked, std::uint32_t keyCode, Modifiers modifiers, std::string key);

    std::uint32_t keyCode_;
    Modifiers modifiers_;
    std::string key_;
};

template <>
struct EnumTable<RecordingShortcut::Modifier> {
    static constexpr std::array cases{
        std::pair{RecordingShortcut::Modifier::control, std::string_view("control")},
        std::pair{RecordingShortcut::Modifier::option, std::string_view("option")},
        std::pair{RecordingShortcut::Modifier::shift, std::string_view("shift")},
        std::pair{RecordingShortcut::Modifier::command, std::string_view("command")},
    };
};

} // namespace orlune

template <>
struct std::hash<orlune::RecordingShortcut> {
    // Key code, then the modifier set (independent of order), then the key label.
    std::size_t operator()(const orlune::RecordingShortcut& shortcut) const noexcept;
};
