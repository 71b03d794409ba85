#include "Core/Insertion/PasteAccessibilityGate.hpp"

#include <array>

namespace orlune {

std::string_view PasteAccessibilityGate::message() {
    return "Turn on assistive technologies in the system settings ▸ Accessibility to paste "
           "dictation into other apps automatically. Already on? The session may have started "
           "before it was turned on: sign out and back in. Your text is already copied — paste it "
           "with Ctrl+V.";
}

std::span<const std::string_view> PasteAccessibilityGate::settingsCommand() {
    static constexpr std::array<std::string_view, 2> command{"gnome-control-center",
                                                             "universal-access"};
    return command;
}

} // namespace orlune
