// The controller's ambient status and the actions its controls post on the keyboard's behalf.
#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceSessionController.hpp"

namespace orlune {

// Being disengaged is the one case reported as no status. Starting and stopping still yield one,
// and the source flag tells whether reshapeAmbientSource has text to work on.
std::optional<AmbientVoiceStatus> KeyboardVoiceSessionController::ambientStatus() const {
    if (!isEngaged_) {
        return std::nullopt;
    }
    return AmbientVoiceStatus::fromSession(snapshot_, isStarting_, isStopping_,
                                           ambientSource_.has_value(), startedAt_);
}

Task<void> KeyboardVoiceSessionController::toggleAmbientTake() {
    if (snapshot_ && snapshot_->phase == KeyboardVoicePhase::recording) {
        return finishAmbientTake();
    }
    return startAmbientTake();
}

// This is a plain function, not a coroutine, so its two errors leave the call itself and the
// caller never receives a Task. The same holds for the errors of reshapeAmbientSource.
Task<void> KeyboardVoiceSessionController::finishAmbientTake() {
    if (snapshot_ && snapshot_->phase == KeyboardVoicePhase::recording && snapshot_->request) {
        return postAmbientCommand(KeyboardVoiceCommand::Finish{snapshot_->request->id});
    }
    if (isEngaged_) {
        throw KeyboardVoiceError::invalidTransition();
    }
    throw KeyboardVoiceError::unavailable();
}

Task<void> KeyboardVoiceSessionController::startAmbientTake() {
    return runStartAmbient(shared_from_this());
}

Task<void> KeyboardVoiceSessionController::runStartAmbient(Self self) {
    // Without this wait, a start asked for during startup would reach runPostAmbient while
    // isStarting_ is set and be refused as unavailable.
    if (self->startupTask_) {
        const Handle<void> startup = *self->startupTask_;
        co_await join(startup);
    }
    KeyboardVoiceRequest request;
    request.id = Uuid::random();
    request.targetDocumentID = Uuid::random();
    // With pasteboard delivery, runTake copies the text and keeps it as the ambient source instead
    // of putting it in the published result.
    request.delivery = KeyboardVoiceDelivery::pasteboard;
    KeyboardVoiceCommand::Action action = KeyboardVoiceCommand::Start{request};
    co_await runPostAmbient(self, std::move(action));
}

Task<void> KeyboardVoiceSessionController::reshapeAmbientSource(TextTransform transform) {
    if (!ambientSource_) {
        if (isEngaged_) {
            throw KeyboardVoiceError::invalidTransition();
        }
        throw KeyboardVoiceError::unavailable();
    }
    KeyboardTransformRequest request{Uuid::random(), Uuid::random(), std::move(transform),
                                     *ambientSource_, KeyboardVoiceDelivery::pasteboard};
    return postAmbientCommand(KeyboardVoiceCommand::Transform{std::move(request)});
}

Task<void> KeyboardVoiceSessionController::postAmbientCommand(KeyboardVoiceCommand::Action action) {
    return runPostAmbient(shared_from_this(), std::move(action));
}

Task<void> KeyboardVoiceSessionController::runPostAmbient(Self self,
                                                          KeyboardVoiceCommand::Action action) {
    // A command carries the session ID of the current snapshot, so there must be one, and the
    // session must be neither starting nor stopping.
    if (!self->isEngaged_ || self->isStarting_ || self->isStopping_ || !self->ipc_ ||
        !self->snapshot_) {
        throw KeyboardVoiceError::unavailable();
    }
    KeyboardVoiceCommand command;
    command.id = Uuid::random();
    command.sessionID = self->snapshot_->sessionID;
    command.action = std::move(action);
    const Date now = self->clock_();
    // The local copy keeps the post on one channel even if ipc_ changes during the wait.
    const auto ipc = self->ipc_;
    co_await ipc->post(command, now);
    // The clock is read again because the post may have taken time; tick then runs with the later
    // time.
    const Date later = self->clock_();
    co_await self->tick(later);
}

} // namespace orlune
