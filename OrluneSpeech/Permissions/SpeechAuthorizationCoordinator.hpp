#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"
#include "OrluneSpeech/Permissions/SpeechAuthorizationDependencies.hpp"

#include <memory>
#include <mutex>
#include <optional>

namespace orlune {

// The one place where microphone and speech-recognition access is requested: while a request
// of one kind is open, every further caller of that kind waits for its answer instead of
// asking again. Thread-safe; a waiter that is cancelled keeps waiting for the answer.
class SpeechAuthorizationCoordinator {
public:
    explicit SpeechAuthorizationCoordinator(SpeechAuthorizationDependencies dependencies);

    // The process-wide coordinator over the platform dependencies, made on first use.
    static SpeechAuthorizationCoordinator& shared();

    // Whether the microphone is usable, asking only when the status is undetermined.
    Task<bool> requestMicrophone();
    // Whether speech recognition is usable, asking only when the status is undetermined.
    Task<bool> requestSpeech();

    const SpeechAuthorizationDependencies& dependencies() const { return dependencies_; }

    // The transcribers' default requests, all through `shared()`.
    static Task<bool> requestMicrophoneAccess();
    static Task<bool> requestSpeechAccess();
    // Asks for the microphone first; speech only once the microphone was granted.
    static Task<bool> requestMicrophoneAndSpeechAccess();

private:
    struct Slot {
        std::mutex lock;
        std::optional<Handle<bool>> request;
    };
    Task<bool> request(Slot& slot, const std::function<AuthorizationDecision()>& status,
                       const std::function<Task<bool>()>& ask);

    SpeechAuthorizationDependencies dependencies_;
    Slot microphoneRequest_;
    Slot speechRequest_;
};

} // namespace orlune
