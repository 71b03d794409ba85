/*
 * Answers access requests from the current status when that is decided, and otherwise lets
 * concurrent callers share one running prompt. Each kind of access has its own slot with a lock
 * and a task handle, so a microphone prompt does not hold up a speech request. The caller that
 * fills a slot also empties it.
 */
#include "OrluneSpeech/Permissions/SpeechAuthorizationCoordinator.hpp"

#include <exception>

namespace orlune {

SpeechAuthorizationCoordinator::SpeechAuthorizationCoordinator(
    SpeechAuthorizationDependencies dependencies)
    : dependencies_(std::move(dependencies)) {}

SpeechAuthorizationCoordinator& SpeechAuthorizationCoordinator::shared() {
    // A function-local static is initialized once, even when several threads arrive together.
    static SpeechAuthorizationCoordinator coordinator(SpeechAuthorizationDependencies::platform());
    return coordinator;
}

// Takes references that are used after suspension, so the coordinator owning them has to outlive
// the returned task.
Task<bool>
SpeechAuthorizationCoordinator::request(Slot& slot,
                                        const std::function<AuthorizationDecision()>& status,
                                        const std::function<Task<bool>()>& ask) {
    const AuthorizationDecision decision = status();
    if (decision == AuthorizationDecision::authorized) {
        co_return true;
    }
    if (decision == AuthorizationDecision::denied) {
        co_return false;
    }
    std::optional<Handle<bool>> running;
    bool created = false;
    {
        // Looking and filling happen under one lock, so two callers cannot both find the slot
        // empty. The lock is released before the await.
        std::lock_guard guard(slot.lock);
        // A request stays in the slot until its creator has taken the answer, so a caller that
        // comes in between shares that answer instead of opening a second prompt.
        if (slot.request) {
            running = slot.request;
        } else {
            slot.request = spawn(currentExecutor(), ask());
            running = slot.request;
            created = true;
        }
    }
    bool granted = false;
    std::exception_ptr failure;
    try {
        granted = co_await *running;
    } catch (...) {
        // The exception is kept until the slot is empty; leaving at once would have later callers
        // join a finished, failed request.
        failure = std::current_exception();
    }
    // Only the creator clears: a joiner resuming late could otherwise remove a newer request.
    if (created) {
        std::lock_guard guard(slot.lock);
        slot.request.reset();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return granted;
}

Task<bool> SpeechAuthorizationCoordinator::requestMicrophone() {
    return request(microphoneRequest_, dependencies_.microphoneStatus,
                   dependencies_.requestMicrophone);
}

Task<bool> SpeechAuthorizationCoordinator::requestSpeech() {
    return request(speechRequest_, dependencies_.speechStatus, dependencies_.requestSpeech);
}

Task<bool> SpeechAuthorizationCoordinator::requestMicrophoneAccess() {
    return shared().requestMicrophone();
}

Task<bool> SpeechAuthorizationCoordinator::requestSpeechAccess() {
    return shared().requestSpeech();
}

Task<bool> SpeechAuthorizationCoordinator::requestMicrophoneAndSpeechAccess() {
    const bool microphone = co_await shared().requestMicrophone();
    if (!microphone) {
        co_return false;
    }
    const bool speech = co_await shared().requestSpeech();
    co_return speech;
}

} // namespace orlune
