/*
 * Gives asynchronous access to the keyboard voice store, with the work confined to one serial
 * executor. Each public call passes a shared pointer to itself into a static run coroutine, which
 * switches to that executor and then calls the store directly or through one of the plain "Now"
 * methods. Those hold the rules: they check that the stored snapshot still belongs to the caller's
 * session, decide whether to publish, and mostly return a freshly read snapshot. installStore()
 * has to succeed before the other calls can.
 */
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceIPC.hpp"

#include "Core/Async/SwitchTo.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"

#include <cmath>

namespace orlune {

namespace {

using Phase = KeyboardVoicePhase;

// The heartbeat republishes an unchanged phase only once the last one is this old.
constexpr double kRefreshSeconds = 1;

// Brings a level into 0 to 1. NaN, negatives and both infinities give 0, so positive infinity
// counts as silence and not as full level; 1.7 gives 1 and 0.4 stays as it is.
float clampedLevel(float level) {
    if (!std::isfinite(level) || level < 0) {
        return 0;
    }
    return level >= 1 ? 1.0f : level;
}

// Moves the published phase forward only: recording may become transcribing or polishing, and
// transcribing may become polishing. A transcribing report that arrives while polishing is
// published returns polishing, meaning no change. Take phases other than these two give none, as
// does polishing reported from any other published phase.
std::optional<Phase> targetPhase(Phase current, std::optional<Phase> takePhase) {
    if (takePhase == Phase::transcribing) {
        return current == Phase::recording ? Phase::transcribing : current;
    }
    if (takePhase == Phase::polishing &&
        (current == Phase::recording || current == Phase::transcribing)) {
        return Phase::polishing;
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<KeyboardVoiceIPC> KeyboardVoiceIPC::make(Executor& serial) {
    return std::shared_ptr<KeyboardVoiceIPC>(new KeyboardVoiceIPC(serial));
}

// Throws storageUnavailable until a store has been installed, so callers need no check of their
// own.
const KeyboardVoiceStore& KeyboardVoiceIPC::store() const {
    if (!store_) {
        throw KeyboardVoiceError::storageUnavailable();
    }
    return *store_;
}

// The gate for work bound to a session: no snapshot at all is unavailable, and a snapshot with
// another session's identifier is staleSession.
KeyboardVoiceSnapshot KeyboardVoiceIPC::snapshotNow(const Uuid& sessionID, Date now) const {
    const auto snapshot = store().snapshot(now);
    if (!snapshot) {
        throw KeyboardVoiceError::unavailable();
    }
    if (snapshot->sessionID != sessionID) {
        throw KeyboardVoiceError::staleSession();
    }
    return *snapshot;
}

// One beat collects a waiting command, moves the phase along with the take, and writes to the
// store only when the phase changes or the last heartbeat has aged.
KeyboardVoiceIPC::Update
KeyboardVoiceIPC::heartbeatNow(const Uuid& sessionID,
                               const std::optional<KeyboardVoiceRequest>& request, float audioLevel,
                               std::optional<KeyboardVoicePhase> takePhase, Date now) const {
    const KeyboardVoiceStore& shared = store();
    KeyboardVoiceSnapshot current = snapshotNow(sessionID, now);
    std::optional<KeyboardVoiceCommand> command;
    if (current.acceptingCommands) {
        command = shared.takeCommand(sessionID, now);
        // Read again so that the decisions below rest on the state after the command was taken.
        current = snapshotNow(sessionID, now);
    }
    // A closed session is not published to again, but a command already taken is still handed
    // back, as it would otherwise be lost.
    if (current.phase == Phase::closed) {
        return Update{current, command};
    }
    std::optional<Phase> target;
    // The take's phase counts only while its request is the one in the store; a late report for an
    // earlier request leaves the target empty.
    if (request == current.request && takePhase) {
        target = targetPhase(current.phase, takePhase);
    }
    Phase phase = current.phase;
    if (target && *target != current.phase) {
        // A phase change is published at once, whatever the heartbeat's age. With the phase
        // unchanged, a heartbeat 0.4 s old ends the beat here without a write, while one exactly 1
        // s old is refreshed.
        phase = *target;
    } else if (now.secondsSince(current.heartbeatAt) < kRefreshSeconds) {
        return Update{current, command};
    }
    KeyboardVoicePublication publication;
    publication.phase = phase;
    // Request and message are carried over from the current snapshot, so the beat itself changes
    // only the phase and the level.
    publication.request = current.request;
    publication.message = current.message;
    publication.audioLevel = clampedLevel(audioLevel);
    shared.publish(sessionID, publication, now);
    return Update{snapshotNow(sessionID, now), command};
}

std::optional<KeyboardVoiceSnapshot> KeyboardVoiceIPC::endSessionNow(const Uuid& sessionID,
                                                                     Date now) const {
    const KeyboardVoiceStore& shared = store();
    // Read before the session is retired, because the phase, request and message published
    // afterwards come from this copy.
    const KeyboardVoiceSnapshot earlier = snapshotNow(sessionID, now);
    shared.retireSession(sessionID, now);
    // Only a completed take with both a result and a message is published again after the
    // retirement; in other cases retiring is all that happens.
    if (earlier.phase == Phase::completed && earlier.result && earlier.message) {
        KeyboardVoicePublication publication;
        publication.phase = Phase::completed;
        publication.request = earlier.request;
        publication.message = earlier.message;
        try {
            shared.publish(sessionID, publication, now);
        } catch (const KeyboardVoiceError& error) {
            // Only an unavailable error can be excused, and only if the session proves closed;
            // other kinds go to the caller.
            if (error.kind() != KeyboardVoiceError::Kind::unavailable) {
                throw;
            }
            // The result's life may have ended meanwhile, closing the session: that is fine.
            if (snapshotNow(sessionID, now).phase != Phase::closed) {
                throw;
            }
        }
    }
    // Read straight from the store, without the session check, so the answer may be empty.
    return shared.snapshot(now);
}

KeyboardVoiceSnapshot
KeyboardVoiceIPC::publishOutcomeNow(const Uuid& sessionID,
                                    const KeyboardVoicePublication& publication, Date now) const {
    const KeyboardVoiceStore& shared = store();
    const KeyboardVoiceSnapshot current = snapshotNow(sessionID, now);
    // An outcome for a request that is no longer current is dropped without an error, and the
    // caller learns the present state from the returned snapshot.
    if (current.request != publication.request) {
        return current;
    }
    shared.publish(sessionID, publication, now);
    return snapshotNow(sessionID, now);
}

Task<void> KeyboardVoiceIPC::installStore(std::function<KeyboardVoiceStore()> makeStore) {
    // shared_from_this() lets the task own this object until it finishes, so the object must
    // already be held by a shared_ptr.
    return runInstall(shared_from_this(), std::move(makeStore));
}

Task<KeyboardVoiceSnapshot> KeyboardVoiceIPC::startSession(double lifetimeSeconds,
                                                           std::string disclosure, Date now) {
    return runStart(shared_from_this(), lifetimeSeconds, std::move(disclosure), now);
}

Task<KeyboardVoiceSnapshot> KeyboardVoiceIPC::snapshot(Uuid sessionID, Date now) {
    return runSnapshot(shared_from_this(), sessionID, now);
}

Task<KeyboardVoiceIPC::Update>
KeyboardVoiceIPC::heartbeat(Uuid sessionID, std::optional<KeyboardVoiceRequest> request,
                            float audioLevel, std::optional<KeyboardVoicePhase> takePhase,
                            Date now) {
    return runHeartbeat(shared_from_this(), sessionID, std::move(request), audioLevel, takePhase,
                        now);
}

Task<std::optional<KeyboardVoiceSnapshot>> KeyboardVoiceIPC::endSession(Uuid sessionID, Date now) {
    return runEnd(shared_from_this(), sessionID, now);
}

Task<void> KeyboardVoiceIPC::post(KeyboardVoiceCommand command, Date now) {
    return runPost(shared_from_this(), std::move(command), now);
}

Task<KeyboardVoiceSnapshot>
KeyboardVoiceIPC::publishOutcome(Uuid sessionID, KeyboardVoicePublication publication, Date now) {
    return runPublish(shared_from_this(), sessionID, std::move(publication), now);
}

Task<void> KeyboardVoiceIPC::runInstall(std::shared_ptr<KeyboardVoiceIPC> self,
                                        std::function<KeyboardVoiceStore()> makeStore) {
    // The run coroutines all make this switch before they touch store_, which is why it has no
    // lock.
    co_await switchTo(self->serial_);
    // If the factory throws, store_ keeps what it held before; a later successful call replaces
    // the store.
    self->store_ = makeStore();
}

Task<KeyboardVoiceSnapshot> KeyboardVoiceIPC::runStart(std::shared_ptr<KeyboardVoiceIPC> self,
                                                       double lifetime, std::string disclosure,
                                                       Date now) {
    co_await switchTo(self->serial_);
    // No session check here, as this call is what begins a session.
    co_return self->store().startKeyboardSession(lifetime, disclosure, now);
}

Task<KeyboardVoiceSnapshot> KeyboardVoiceIPC::runSnapshot(std::shared_ptr<KeyboardVoiceIPC> self,
                                                          Uuid sessionID, Date now) {
    co_await switchTo(self->serial_);
    co_return self->snapshotNow(sessionID, now);
}

Task<KeyboardVoiceIPC::Update>
KeyboardVoiceIPC::runHeartbeat(std::shared_ptr<KeyboardVoiceIPC> self, Uuid sessionID,
                               std::optional<KeyboardVoiceRequest> request, float level,
                               std::optional<KeyboardVoicePhase> takePhase, Date now) {
    co_await switchTo(self->serial_);
    // heartbeatNow() never suspends, so no other operation of this object on the serial executor
    // can come between its reads and its write.
    co_return self->heartbeatNow(sessionID, request, level, takePhase, now);
}

Task<std::optional<KeyboardVoiceSnapshot>>
KeyboardVoiceIPC::runEnd(std::shared_ptr<KeyboardVoiceIPC> self, Uuid sessionID, Date now) {
    co_await switchTo(self->serial_);
    co_return self->endSessionNow(sessionID, now);
}

Task<void> KeyboardVoiceIPC::runPost(std::shared_ptr<KeyboardVoiceIPC> self,
                                     KeyboardVoiceCommand command, Date now) {
    co_await switchTo(self->serial_);
    // The command goes to the store without the snapshot check used elsewhere; this layer itself
    // rejects only a missing store.
    self->store().post(command, now);
}

Task<KeyboardVoiceSnapshot> KeyboardVoiceIPC::runPublish(std::shared_ptr<KeyboardVoiceIPC> self,
                                                         Uuid sessionID,
                                                         KeyboardVoicePublication publication,
                                                         Date now) {
    co_await switchTo(self->serial_);
    // The publication is passed by reference and lives in this coroutine's frame until the call
    // returns.
    co_return self->publishOutcomeNow(sessionID, publication, now);
}

} // namespace orlune
