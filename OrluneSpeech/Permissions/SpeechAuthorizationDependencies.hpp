#pragma once

#include "Core/Async/Task.hpp"
#include "OrluneSpeech/Permissions/DictationPermission.hpp"

#include <functional>

namespace orlune {

// The four platform calls behind the permissions, all safe from any thread.
struct SpeechAuthorizationDependencies {
    std::function<AuthorizationDecision()> microphoneStatus;
    std::function<AuthorizationDecision()> speechStatus;
    std::function<Task<bool>()> requestMicrophone;
    std::function<Task<bool>()> requestSpeech;

    // Linux has no consent prompt: the microphone is authorized when the sound server answers
    // and offers an input source, denied otherwise (the status check contacts the server and
    // may take up to a few seconds); speech recognition is always authorized. The requests
    // answer at once from the status.
    static SpeechAuthorizationDependencies platform();
};

} // namespace orlune
