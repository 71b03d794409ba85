#include "Core/Shortcut/RecordingShortcut.hpp"

#include "Core/Json/JsonObject.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

RecordingShortcut::RecordingShortcut(std::uint32_t keyCode, Modifiers modifiers,
                                     std::string_view key)
    : keyCode_(keyCode)
    , modifiers_(std::move(modifiers))
    , key_(text::trimmed(key)) {}

RecordingShortcut::RecordingShortcut(Unchecked, std::uint32_t keyCode, Modifiers modifiers,
                                     std::string key)
    : keyCode_(keyCode)
    , modifiers_(std::move(modifiers))
    , key_(std::move(key)) {}

const RecordingShortcut& RecordingShortcut::defaultShortcut() {
    static const RecordingShortcut shortcut(49, {Modifier::control, Modifier::shift}, "Space");
    return shortcut;
}

std::string_view RecordingShortcut::symbol(Modifier modifier) {
    switch (modifier) {
    case Modifier::control:
        return "Ctrl";
    case Modifier::option:
        return "Alt";
    case Modifier::shift:
        return "Shift";
    case Modifier::command:
        return "Super";
    }
    return {};
}

bool RecordingShortcut::isValid() const {
    return !key_.empty() &&
           (modifiers_.contains(Modifier::command) || modifiers_.contains(Modifier::control) ||
            modifiers_.contains(Modifier::option));
}

std::string RecordingShortcut::displayText() const {
    std::string out;
    for (const Modifier m :
         {Modifier::command, Modifier::option, Modifier::control, Modifier::shift}) {
        if (modifiers_.contains(m)) {
            if (!out.empty()) {
                out += '+';
            }
            out += symbol(m);
        }
    }
    if (!out.empty() && !key_.empty()) {
        out += '+';
    }
    return out + key_;
}

Json RecordingShortcut::toJson() const {
    std::vector<Modifier> modifiers(modifiers_.begin(), modifiers_.end());
    return JsonObjectWriter()
        .put("keyCode", keyCode_)
        .put("modifiers", modifiers)
        .put("key", key_)
        .take();
}

RecordingShortcut RecordingShortcut::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    const auto keyCode = reader.required<std::uint32_t>("keyCode");
    const auto modifiers = reader.required<std::vector<Modifier>>("modifiers");
    return RecordingShortcut(Unchecked{}, keyCode, Modifiers(modifiers.begin(), modifiers.end()),
                             reader.required<std::string>("key"));
}

} // namespace orlune

std::size_t std::hash<orlune::RecordingShortcut>::operator()(
    const orlune::RecordingShortcut& shortcut) const noexcept {
    std::size_t h = std::hash<std::uint32_t>{}(shortcut.keyCode());
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    // A sum of element hashes does not depend on the order the set was built in.
    std::size_t set = 0;
    for (const auto m : shortcut.modifiers()) {
        set += std::hash<int>{}(static_cast<int>(m)) * 0x100000001b3ULL + 1;
    }
    mix(set);
    mix(std::hash<std::string>{}(shortcut.key()));
    return h;
}
