/*
 * Keeps the state that keyboard and host share during a voice session and guards each change to
 * it. The keyboard side posts one command at a time; the host takes it, which starts, finishes or
 * cancels a request, and then publishes progress until a text or a copied-image mark is there. The
 * text can be claimed once, before its deadline. Ending a session goes through retire, which lets
 * running work and an unclaimed text survive, or close, which wipes the rest. Callers pass in the
 * current time, and refused steps throw a KeyboardVoiceError, except in claimResult.
 */
#include "Core/KeyboardVoice/KeyboardVoiceEnvelope.hpp"

#include "Core/Json/JsonObject.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"
#include "Core/Text/Trimming.hpp"

#include <algorithm>
#include <cmath>

namespace orlune {

namespace {

using Phase = KeyboardVoicePhase;
using Error = KeyboardVoiceError;

bool isFinite(Date date) {
    return std::isfinite(date.secondsSinceReferenceDate());
}

bool contains(const std::vector<Uuid>& ids, const Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool isInFlight(Phase phase) {
    return phase == Phase::recording || phase == Phase::transcribing || phase == Phase::polishing;
}

// A completed or failed request need not be cleared first; the next one replaces it and its
// outcome.
bool mayStartRequest(Phase phase) {
    return phase == Phase::ready || phase == Phase::completed || phase == Phase::failed;
}

// The phase changes publish allows besides a refresh of the present phase.
bool isAllowedChange(Phase from, Phase to) {
    // Work moves forward only, though steps may be skipped, such as recording straight to
    // completed. The other phases have no exit here: they are left through a command, retire or
    // close.
    switch (from) {
    case Phase::recording:
        return to == Phase::transcribing || to == Phase::polishing || to == Phase::completed ||
               to == Phase::failed;
    case Phase::transcribing:
        return to == Phase::polishing || to == Phase::completed || to == Phase::failed;
    case Phase::polishing:
        return to == Phase::completed || to == Phase::failed;
    default:
        return false;
    }
}

// Leaves request, phase and resultPublished alone; callers set these themselves.
void clearOutcome(KeyboardVoiceSnapshot& snapshot) {
    snapshot.audioLevel.reset();
    snapshot.message.reset();
    snapshot.result.reset();
    snapshot.resultExpiresAt.reset();
    snapshot.copiedImage.reset();
}

// Request ids stay recorded until the session closes, so an id cannot be used again even after its
// request was cancelled.
void checkRequestAdmission(const KeyboardVoiceEnvelope& envelope, const Uuid& requestID) {
    if (contains(envelope.requestIDs, requestID)) {
        throw Error::duplicateRequest();
    }
    if (!mayStartRequest(envelope.snapshot.phase)) {
        throw Error::invalidTransition();
    }
}

KeyboardVoiceEnvelope& sessionFor(std::optional<KeyboardVoiceEnvelope>& envelope,
                                  const Uuid& sessionID) {
    if (!envelope) {
        throw Error::unavailable();
    }
    if (envelope->snapshot.sessionID != sessionID) {
        throw Error::staleSession();
    }
    return *envelope;
}

// Accepts three shapes: a copied image, a text with its deadline, or neither.
bool outcomeFieldsValid(const KeyboardVoiceEnvelope& e) {
    const auto& s = e.snapshot;
    if (s.copiedImage) {
        // The flag is either absent or true; a stored false is invalid.
        return *s.copiedImage && !s.result && e.resultPublished && s.phase == Phase::completed;
    }
    if (!s.result) {
        // Also the shape after a claim or an expired text, where result and deadline are removed
        // together.
        return !s.resultExpiresAt;
    }
    // A request with a delivery must never carry its text here. The deadline is measured from the
    // heartbeat because publish sets both from the same time; later heartbeats only shorten the
    // distance.
    return !s.result->empty() && (!s.request || !s.request->delivery) && e.resultPublished &&
           s.phase == Phase::completed && s.resultExpiresAt && isFinite(*s.resultExpiresAt) &&
           s.resultExpiresAt->secondsSince(s.heartbeatAt) <=
               KeyboardVoiceEnvelope::resultLifeSeconds;
}

} // namespace

bool KeyboardVoiceEnvelope::isValid() const {
    const auto& s = snapshot;
    // Comes first because comparisons with NaN are false, so a NaN date would slip past the
    // lifetime check below.
    if (!isFinite(s.expiresAt) || !isFinite(s.heartbeatAt)) {
        return false;
    }
    // An upper bound only: the heartbeat moves on with each publication and may come to lie after
    // expiresAt.
    if (s.expiresAt.secondsSince(s.heartbeatAt) > lifetimeCapSeconds) {
        return false;
    }
    if (commandIDs.size() > identifierCapacity || requestIDs.size() > identifierCapacity) {
        return false;
    }
    if (command && (command->sessionID != s.sessionID || !contains(commandIDs, command->id))) {
        return false;
    }
    if (s.audioLevel && (!std::isfinite(*s.audioLevel) || *s.audioLevel < 0 || *s.audioLevel > 1)) {
        return false;
    }
    if (s.processingDisclosure.size() > shortTextLimitBytes ||
        (s.message && s.message->size() > shortTextLimitBytes) ||
        (s.result && s.result->size() > resultTextLimitBytes)) {
        return false;
    }
    // Matches what close leaves behind. A closed envelope may hold no trace of a request, an
    // outcome or a pending command.
    if (s.phase == Phase::closed) {
        return !s.request && !s.message && !s.result && !s.audioLevel && !s.resultExpiresAt &&
               !s.copiedImage && !command && s.processingDisclosure.empty() && !s.acceptingCommands;
    }
    // An open session must show a disclosure. One that no longer accepts commands but is not
    // closed is in the state retire leaves: no disclosure, no pending command, and a request still
    // being served or holding its text.
    if (s.acceptingCommands) {
        if (text::isBlank(s.processingDisclosure)) {
            return false;
        }
    } else if (!s.processingDisclosure.empty() || command || !s.request) {
        return false;
    }
    // A request must exist in every phase but ready. Ready with a request compares true with true,
    // recording without one false with false, and both are rejected.
    if (s.request.has_value() == (s.phase == Phase::ready)) {
        return false;
    }
    if (s.request && !contains(requestIDs, s.request->id)) {
        return false;
    }
    if (s.audioLevel && s.phase != Phase::recording) {
        return false;
    }
    return outcomeFieldsValid(*this);
}

// Applies the deadlines and returns whether anything changed, found by comparing with a copy taken
// at the start.
bool KeyboardVoiceEnvelope::expire(Date now) {
    if (snapshot.phase == Phase::closed) {
        return false;
    }
    const KeyboardVoiceEnvelope before = *this;
    // Besides the expiry and a silent host, a clock set back to before the last heartbeat ends the
    // session, since its age can no longer be measured.
    if (snapshot.acceptingCommands &&
        (now >= snapshot.expiresAt ||
         now.secondsSince(snapshot.heartbeatAt) >= heartbeatStalenessSeconds ||
         now < snapshot.heartbeatAt)) {
        retire(now);
    }
    // Runs after the retirement above, which keeps an unclaimed text. If that text is overdue too,
    // the same call removes it and closes the session.
    if (snapshot.resultExpiresAt && now >= *snapshot.resultExpiresAt) {
        snapshot.result.reset();
        snapshot.resultExpiresAt.reset();
        snapshot.message.reset();
        if (!snapshot.acceptingCommands) {
            close(now);
        }
    }
    return *this != before;
}

// Stops commands but keeps the request and phase while work is in flight or a text waits, so the
// host can still publish and the keyboard can still claim. With neither, the session closes at
// once.
void KeyboardVoiceEnvelope::retire(Date now) {
    if (snapshot.request && (isInFlight(snapshot.phase) || snapshot.result)) {
        snapshot.acceptingCommands = false;
        snapshot.processingDisclosure.clear();
        snapshot.audioLevel.reset();
        snapshot.message.reset();
        command.reset();
        return;
    }
    close(now);
}

// Keeps sessionID and expiresAt, so later calls for this session still find it and are refused by
// its phase or acceptingCommands, not as stale.
void KeyboardVoiceEnvelope::close(Date now) {
    snapshot.phase = Phase::closed;
    snapshot.acceptingCommands = false;
    snapshot.heartbeatAt = now;
    snapshot.processingDisclosure.clear();
    snapshot.request.reset();
    clearOutcome(snapshot);
    resultPublished = false;
    command.reset();
    commandIDs.clear();
    requestIDs.clear();
}

// Called by post and again by takeCommand, because the host may have published in between. It
// changes nothing. Cancel is allowed in any phase that holds the request, finish only while
// recording, and endSession needs no check.
void KeyboardVoiceEnvelope::checkAdmission(const KeyboardVoiceCommand::Action& action) const {
    using Command = KeyboardVoiceCommand;
    if (const auto* start = std::get_if<Command::Start>(&action)) {
        checkRequestAdmission(*this, start->request.id);
    } else if (const auto* transform = std::get_if<Command::Transform>(&action)) {
        if (!transform->request.isValid()) {
            throw Error::invalidValue();
        }
        checkRequestAdmission(*this, transform->request.id);
    } else if (const auto* finish = std::get_if<Command::Finish>(&action)) {
        if (!snapshot.request || snapshot.request->id != finish->requestID) {
            throw Error::wrongRequest();
        }
        if (snapshot.phase != Phase::recording) {
            throw Error::invalidTransition();
        }
    } else if (const auto* cancel = std::get_if<Command::Cancel>(&action)) {
        if (!snapshot.request || snapshot.request->id != cancel->requestID) {
            throw Error::wrongRequest();
        }
    }
}

KeyboardVoiceSnapshot
KeyboardVoiceEnvelope::startSession(std::optional<KeyboardVoiceEnvelope>& envelope,
                                    double lifetimeSeconds, const std::string& processingDisclosure,
                                    Date now) {
    KeyboardVoiceSnapshot snapshot;
    snapshot.sessionID = Uuid::random();
    snapshot.heartbeatAt = now;
    // A longer wish is cut to the cap, which isValid also enforces.
    snapshot.expiresAt = now.adding(std::min(lifetimeSeconds, lifetimeCapSeconds));
    snapshot.phase = Phase::ready;
    snapshot.acceptingCommands = true;
    snapshot.processingDisclosure = processingDisclosure;
    KeyboardVoiceEnvelope fresh;
    fresh.snapshot = snapshot;
    // Replaces whatever was there, including a pending command or an unclaimed text of the earlier
    // session.
    envelope = std::move(fresh);
    return snapshot;
}

void KeyboardVoiceEnvelope::post(std::optional<KeyboardVoiceEnvelope>& envelope,
                                 const KeyboardVoiceCommand& command) {
    // Every check comes before the first write, so a refused command leaves the envelope
    // unchanged.
    KeyboardVoiceEnvelope& e = sessionFor(envelope, command.sessionID);
    if (!e.snapshot.acceptingCommands) {
        throw Error::unavailable();
    }
    if (contains(e.commandIDs, command.id)) {
        throw Error::duplicateCommand();
    }
    if (e.command) {
        throw Error::pendingCommand();
    }
    // Ids are not removed while the session is open, so this limits the commands of a whole
    // session. It bounds requestIDs as well, since each request begins with a command.
    if (e.commandIDs.size() >= identifierCapacity) {
        throw Error::sessionCapacityReached();
    }
    e.checkAdmission(command.action);
    e.command = command;
    e.commandIDs.push_back(command.id);
}

std::optional<KeyboardVoiceCommand>
KeyboardVoiceEnvelope::takeCommand(std::optional<KeyboardVoiceEnvelope>& envelope,
                                   const Uuid& sessionID, Date now) {
    using Command = KeyboardVoiceCommand;
    KeyboardVoiceEnvelope& e = sessionFor(envelope, sessionID);
    if (!e.snapshot.acceptingCommands) {
        throw Error::unavailable();
    }
    if (!e.command) {
        return std::nullopt;
    }
    Command taken = *e.command;
    // The slot is emptied before the check, so a dropped command does not block the next post. A
    // finish posted while recording is dropped, for example, if the host published failed before
    // taking it.
    e.command.reset();
    try {
        e.checkAdmission(taken.action);
    } catch (const KeyboardVoiceError&) {
        // Overtaken by the host's own progress: dropped silently, its id stays recorded.
        return std::nullopt;
    }
    auto& s = e.snapshot;
    // Shared start of both request kinds. Clearing resultPublished lets the new request publish
    // its own outcome; an unclaimed earlier text is lost here.
    const auto beginRequest = [&](const KeyboardVoiceRequest& request, Phase phase) {
        s.request = request;
        clearOutcome(s);
        e.resultPublished = false;
        e.requestIDs.push_back(request.id);
        s.phase = phase;
    };
    if (const auto* start = std::get_if<Command::Start>(&taken.action)) {
        beginRequest(start->request, Phase::recording);
    } else if (const auto* transform = std::get_if<Command::Transform>(&taken.action)) {
        // There is nothing to record, so the request begins at polishing. The source text stays
        // out of the snapshot and reaches the host through the returned command.
        beginRequest(transform->request.voiceRequest(), Phase::polishing);
    } else if (std::holds_alternative<Command::Finish>(taken.action)) {
        s.phase = Phase::transcribing;
        s.audioLevel.reset();
    } else if (std::holds_alternative<Command::Cancel>(taken.action)) {
        s.request.reset();
        clearOutcome(s);
        e.resultPublished = false;
        s.phase = Phase::ready;
    } else {
        e.retire(now);
    }
    return taken;
}

void KeyboardVoiceEnvelope::publish(std::optional<KeyboardVoiceEnvelope>& envelope,
                                    const Uuid& sessionID,
                                    const KeyboardVoicePublication& publication, Date now) {
    KeyboardVoiceEnvelope& e = sessionFor(envelope, sessionID);
    auto& s = e.snapshot;
    // Handled before the request and phase checks, so the host can end the session at any point.
    // With work in flight this retires the session and does not close it yet.
    if (publication.phase == Phase::closed) {
        e.retire(now);
        return;
    }
    if (s.phase == Phase::closed) {
        throw Error::unavailable();
    }
    // Compares the whole request, including target document and delivery, not just the id. Two
    // absent requests are equal, which allows a heartbeat while ready.
    if (publication.request != s.request) {
        throw Error::wrongRequest();
    }
    // Publishing the present phase again is a refresh, such as a new audio level while recording.
    if (publication.phase != s.phase && !isAllowedChange(s.phase, publication.phase)) {
        throw Error::invalidTransition();
    }
    if (publication.phase != Phase::ready && !publication.request) {
        throw Error::invalidTransition();
    }
    const bool hasOutcome = publication.result.has_value() || publication.copiedImage;
    // With pasteboard delivery, completion is only marked; a text or image flag is refused so that
    // it stays out of the shared state.
    if (s.request && s.request->delivery == KeyboardVoiceDelivery::pasteboard) {
        if (hasOutcome) {
            throw Error::invalidValue();
        }
        if (publication.phase == Phase::completed) {
            e.resultPublished = true;
        }
    } else if (!hasOutcome) {
        // Entering completed needs an outcome, but a later refresh of completed may omit it and
        // keeps the text already stored.
        if (publication.phase == Phase::completed && s.phase != Phase::completed) {
            throw Error::invalidValue();
        }
    } else {
        // resultPublished stays true after the text is claimed, so a request cannot deliver a
        // second outcome.
        if (publication.phase != Phase::completed || e.resultPublished) {
            throw Error::invalidTransition();
        }
        if (!publication.result) {
            e.resultPublished = true;
            s.copiedImage = true;
        } else {
            if (publication.result->empty() || publication.copiedImage) {
                throw Error::invalidTransition();
            }
            e.resultPublished = true;
            s.result = publication.result;
            s.resultExpiresAt = now.adding(resultLifeSeconds);
        }
    }
    s.phase = publication.phase;
    // Shows expire that the host is alive. It does not extend expiresAt.
    s.heartbeatAt = now;
    s.message = publication.message;
    // After retire the level stays hidden, even if the host goes on recording.
    if (publication.phase == Phase::recording && s.acceptingCommands) {
        s.audioLevel = publication.audioLevel;
    } else {
        s.audioLevel.reset();
    }
}

std::optional<std::string>
KeyboardVoiceEnvelope::claimResult(std::optional<KeyboardVoiceEnvelope>& envelope,
                                   const Uuid& requestID, const Uuid& targetDocumentID,
                                   bool anyDocument, Date now) {
    if (!envelope) {
        return std::nullopt;
    }
    auto& s = envelope->snapshot;
    // A mismatch returns nothing and leaves the text for the right claimant; anyDocument skips
    // only the target check.
    if (s.phase != Phase::completed || !s.request || s.request->id != requestID ||
        (!anyDocument && s.request->targetDocumentID != targetDocumentID) || !s.result) {
        return std::nullopt;
    }
    std::optional<std::string> text = std::move(s.result);
    // Needed after the move, because a moved-from optional still holds a value and would count as
    // a result.
    s.result.reset();
    s.resultExpiresAt.reset();
    s.message.reset();
    // A retired session was kept open just for this text, so it closes now. An open one stays
    // completed until the next command.
    if (!s.acceptingCommands) {
        envelope->close(now);
    }
    return text;
}

void KeyboardVoiceEnvelope::retireSession(std::optional<KeyboardVoiceEnvelope>& envelope,
                                          const Uuid& sessionID, Date now) {
    sessionFor(envelope, sessionID).retire(now);
}

Json KeyboardVoiceEnvelope::toJson() const {
    return JsonObjectWriter()
        .put("version", version)
        .put("snapshot", snapshot)
        .put("command", command)
        .put("commandIDs", commandIDs)
        .put("requestIDs", requestIDs)
        .put("resultPublished", resultPublished)
        .take();
}

// Checks only that the fields can be read. The rules between them are left to isValid, and the
// version is stored without being compared.
KeyboardVoiceEnvelope KeyboardVoiceEnvelope::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    KeyboardVoiceEnvelope out;
    out.version = reader.required<int>("version");
    out.snapshot = reader.required<KeyboardVoiceSnapshot>("snapshot");
    out.command = reader.optional<KeyboardVoiceCommand>("command");
    out.commandIDs = reader.required<std::vector<Uuid>>("commandIDs");
    out.requestIDs = reader.required<std::vector<Uuid>>("requestIDs");
    out.resultPublished = reader.required<bool>("resultPublished");
    return out;
}

} // namespace orlune
