#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "OrluneSpeech/Permissions/DictationPermission.hpp"

namespace orlune {

class SpeechAuthorizationCoordinator;
struct SpeechAuthorizationDependencies;

// Reads and requests the permissions one requirement needs. Callable from any thread; nothing
// fails: a refusal becomes a denied or undetermined permission.
class DictationPermissions {
public:
    DictationPermissions() = delete;

    // The permission now, without asking; the speech status is read only when the microphone
    // part has not decided.
    static DictationPermission current(DictationPermissionRequirement requirement);
    static DictationPermission current(DictationPermissionRequirement requirement,
                                       const SpeechAuthorizationDependencies& platform);

    // Asks for what is missing through the shared coordinator (or `coordinator`).
    static Task<DictationPermission> request(DictationPermissionRequirement requirement);
    static Task<DictationPermission> request(DictationPermissionRequirement requirement,
                                             SpeechAuthorizationCoordinator& coordinator);

    // The system speech engine needs the microphone and speech recognition; the others only
    // the microphone.
    static DictationPermissionRequirement requirement(SpeechEngineKind kind);
};

} // namespace orlune
