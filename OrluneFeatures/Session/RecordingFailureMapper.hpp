#pragma once

#include "Core/Errors/OrluneError.hpp"
#include "OrluneFeatures/Session/RecordingFailurePresentation.hpp"
#include "OrluneSpeech/Permissions/DictationPermission.hpp"

namespace orlune {

// Turns the error of a failed take into what the interface shows. Pure.
struct RecordingFailureMapper {
    // The permission matters only for microphonePermissionDenied, `usesOnlineSpeech` (the take
    // used the online engine) only for transcriberUnavailable. Reasons and locales are inserted
    // as they are.
    static RecordingFailurePresentation
    presentation(const OrluneError& error, DictationPermission permission, bool usesOnlineSpeech);
};

} // namespace orlune
