#pragma once

#include <span>
#include <string_view>

namespace orlune {

// Turns the accessibility trust flag into paste or needs-accessibility, and carries what the
// user is shown when trust is missing. Pure; any thread.
class PasteAccessibilityGate {
public:
    enum class Outcome {
        paste,
        needsAccessibility,
    };

    PasteAccessibilityGate() = delete;

    static Outcome decide(bool isTrusted) {
        return isTrusted ? Outcome::paste : Outcome::needsAccessibility;
    }

    // The fixed text shown when trust is missing.
    static std::string_view message();

    // The program and arguments that open the desktop's accessibility settings (there is no
    // settings URL on this desktop). Run without a shell.
    static std::span<const std::string_view> settingsCommand();
};

} // namespace orlune
