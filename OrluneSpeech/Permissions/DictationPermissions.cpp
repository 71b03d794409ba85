/*
 * Combines the microphone and speech authorizations into one DictationPermission, either by
 * reading the statuses or by asking through the coordinator. Both paths treat the microphone first
 * and go on to speech only when the microphone is granted or not required. The first part that is
 * not granted therefore decides the result.
 */
#include "OrluneSpeech/Permissions/DictationPermissions.hpp"

#include "OrluneSpeech/Permissions/SpeechAuthorizationCoordinator.hpp"

namespace orlune {

DictationPermission DictationPermissions::current(DictationPermissionRequirement requirement) {
    return current(requirement, SpeechAuthorizationCoordinator::shared().dependencies());
}

// With `microphoneAndSpeech`, an undetermined microphone gives `undetermined` even if speech is
// denied; an authorized microphone with denied speech gives `speechDenied`.
DictationPermission DictationPermissions::current(DictationPermissionRequirement requirement,
                                                  const SpeechAuthorizationDependencies& platform) {
    if (requirement != DictationPermissionRequirement::speechRecognition) {
        switch (platform.microphoneStatus()) {
        case AuthorizationDecision::denied:
            return DictationPermission::microphoneDenied;
        case AuthorizationDecision::undetermined:
            return DictationPermission::undetermined;
        case AuthorizationDecision::authorized:
            // An authorized microphone settles only a microphone requirement; otherwise the speech
            // status below decides.
            break;
        }
        if (requirement == DictationPermissionRequirement::microphone) {
            return DictationPermission::authorized;
        }
    }
    switch (platform.speechStatus()) {
    case AuthorizationDecision::denied:
        return DictationPermission::speechDenied;
    case AuthorizationDecision::undetermined:
        return DictationPermission::undetermined;
    case AuthorizationDecision::authorized:
        break;
    }
    return DictationPermission::authorized;
}

Task<DictationPermission>
DictationPermissions::request(DictationPermissionRequirement requirement) {
    return request(requirement, SpeechAuthorizationCoordinator::shared());
}

// Asks one part after the other, so a refused microphone ends the request without a speech prompt.
// The coordinator is held by reference and has to outlive the task.
Task<DictationPermission>
DictationPermissions::request(DictationPermissionRequirement requirement,
                              SpeechAuthorizationCoordinator& coordinator) {
    // Awaited results go through named values: GCC 12 miscompiles a co_await inside a
    // condition here.
    DictationPermission result = DictationPermission::authorized;
    if (requirement != DictationPermissionRequirement::speechRecognition) {
        const bool microphone = co_await coordinator.requestMicrophone();
        if (!microphone) {
            // A false answer does not tell a refusal from a question left open, so the status is
            // read again: still undetermined stays `undetermined`, anything else counts as denied.
            const bool stillOpen = coordinator.dependencies().microphoneStatus() ==
                                   AuthorizationDecision::undetermined;
            result = stillOpen ? DictationPermission::undetermined
                               : DictationPermission::microphoneDenied;
            co_return result;
        }
        if (requirement == DictationPermissionRequirement::microphone) {
            co_return result;
        }
    }
    // Reached when speech alone is required, or when both are and the microphone was just granted.
    const bool speech = co_await coordinator.requestSpeech();
    if (!speech) {
        const bool stillOpen =
            coordinator.dependencies().speechStatus() == AuthorizationDecision::undetermined;
        result = stillOpen ? DictationPermission::undetermined : DictationPermission::speechDenied;
    }
    co_return result;
}

// An engine kind added later falls into the microphone-only branch unless it is named here.
DictationPermissionRequirement DictationPermissions::requirement(SpeechEngineKind kind) {
    return kind == SpeechEngineKind::appleSpeechAnalyzer
               ? DictationPermissionRequirement::microphoneAndSpeech
               : DictationPermissionRequirement::microphone;
}

} // namespace orlune
