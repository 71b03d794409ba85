/*
 * Supplies the platform's authorization functions, deriving the microphone's status from whether
 * the audio engine reports a reason for being unavailable. Neither status is ever undetermined, so
 * the coordinator decides from the status alone.
 */
#include "OrluneSpeech/Permissions/SpeechAuthorizationDependencies.hpp"

#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"

namespace orlune {

namespace {

AuthorizationDecision microphoneDecision() {
    return PulseAudioEngine::unavailableReason() ? AuthorizationDecision::denied
                                                 : AuthorizationDecision::authorized;
}

Task<bool> grantMicrophone() {
    co_return microphoneDecision() == AuthorizationDecision::authorized;
}

Task<bool> grantSpeech() {
    co_return true;
}

} // namespace

SpeechAuthorizationDependencies SpeechAuthorizationDependencies::platform() {
    return {microphoneDecision, [] { return AuthorizationDecision::authorized; }, grantMicrophone,
            grantSpeech};
}

} // namespace orlune
