#pragma once

#include "OrluneFeatures/Session/RecordingFailurePresentation.hpp"

#include <optional>
#include <string>

namespace orlune {

// The first line of the tray's menu (and its icon's tool tip): what is happening, or how to
// start, with the reason of a failure in full rather than its headline alone. Pure.
struct TrayStatusLine {
    struct Facts {
        // A take runs or its result is still shown.
        bool takeShown = false;
        // The quick-dictation controller's headline and, for a failed take, its presentation.
        std::string title;
        std::optional<RecordingFailurePresentation> failure;
        // The failure is the microphone refused: on this desktop, no sound server answers or it
        // offers no microphone. Why the sound server does not answer; none when it answers.
        bool microphoneRefused = false;
        std::optional<std::string> soundServerReason;
        // The shortcut: registered (with its keys), failed (with why) or off.
        enum class Shortcut { registered, failed, off } shortcut = Shortcut::off;
        std::string shortcutText;
        // The library runs in memory: nothing of this session will be kept.
        bool persistenceDegraded = false;
        // What the user is told while takes whose save failed wait to be written.
        std::optional<std::string> unsaved;
    };

    static constexpr const char* kDegraded = "Saving is unavailable";
    static constexpr const char* kDegradedDetail =
        "new dictations won't be kept after you quit. Copy anything important.";
    static constexpr const char* kDegradedTake = "not kept after you quit";
    static constexpr const char* kUnsavedTake = "not saved yet";

    static std::string compose(const Facts& facts);
    // Whether the icon shows the warning form.
    static bool warns(const Facts& facts);
};

} // namespace orlune
