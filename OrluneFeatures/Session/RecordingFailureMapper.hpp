#pragma once

#include "Core/Errors/OrluneError.hpp"
#include "OrluneFeatures/Session/RecordingFailurePresentation.hpp"
#include "OrluneSpeech/Permissions/DictationPermission.hpp"

#include <optional>
#include <string>

namespace orlune {

// Turns the error of a failed take into what the interface shows. Pure.
struct RecordingFailureMapper {
    // The permission matters only for microphonePermissionDenied, `usesOnlineSpeech` (the take
    // used the online engine) only for transcriberUnavailable. Reasons and locales are inserted
    // as they are.
    static RecordingFailurePresentation
    presentation(const OrluneError& error, DictationPermission permission, bool usesOnlineSpeech);

    // A refused microphone on a desktop that asks no permission: what is missing. No sound
    // server answers (`soundServerReason` says why), or it offers no microphone (none).
    static RecordingFailurePresentation
    microphoneMissing(const std::optional<std::string>& soundServerReason);

    static constexpr const char* kNoSoundServer = "No sound server";
    static constexpr const char* kNoMicrophone = "No microphone";
    static constexpr const char* kNoMicrophoneDetail =
        "The sound server offers no microphone. Connect one to dictate.";
};

} // namespace orlune
