#pragma once

#include "OrluneSpeech/Permissions/DictationPermission.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orlune {

// What the notices of a denied dictation permission offer to open. Linux has no per-app
// permission pages: the microphone reads as denied when no sound server answers or none offers
// a microphone, which the desktop's sound settings fix where one is installed; speech
// recognition is never denied here, and nothing opens for it. A notice shows its button only
// when there is something to open, never a dead one. Main thread.
struct PrivacySettings {
    // The button's title for `permission`; none where nothing on this desktop fixes it.
    std::function<std::optional<std::string>(DictationPermission)> actionTitle;
    // Opens what fixes `permission`; with nothing to open it logs and does nothing else.
    std::function<void(DictationPermission)> open;

    // This desktop's: "Open Sound Settings" for the microphone while sound settings are
    // installed (SoundSettings).
    static PrivacySettings desktop();
    // Offers nothing.
    static PrivacySettings none();
};

} // namespace orlune
