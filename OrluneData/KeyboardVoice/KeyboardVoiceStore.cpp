#include "OrluneData/KeyboardVoice/KeyboardVoiceStore.hpp"

#include "Core/Paths/AppPaths.hpp"
#include "Core/Text/Trimming.hpp"

#include <cmath>
#include <stdexcept>

namespace orlune {

namespace {

using Envelope = KeyboardVoiceEnvelope;
using MaybeEnvelope = std::optional<KeyboardVoiceEnvelope>;

void require(bool condition) {
    if (!condition) {
        throw KeyboardVoiceError::invalidValue();
    }
}

} // namespace

KeyboardVoiceStore KeyboardVoiceStore::appGroup(KeyboardVoiceStorageOptions options) {
    std::filesystem::path container;
    try {
        container = AppPaths::appGroupContainer();
    } catch (const std::exception&) {
        throw KeyboardVoiceError::appGroupUnavailable();
    }
    if (container.empty()) {
        throw KeyboardVoiceError::appGroupUnavailable();
    }
    options.privateContainer = true;
    return KeyboardVoiceStore(KeyboardVoiceStorage(container / folderName, options));
}

KeyboardVoiceSnapshot
KeyboardVoiceStore::startKeyboardSession(double lifetimeSeconds,
                                         const std::string& processingDisclosure, Date now) const {
    require(std::isfinite(now.secondsSinceReferenceDate()));
    require(std::isfinite(lifetimeSeconds) && lifetimeSeconds > 0);
    require(processingDisclosure.size() <= Envelope::shortTextLimitBytes &&
            !text::isBlank(processingDisclosure));
    return storage_.withLockedEnvelope(
        now,
        [&](MaybeEnvelope& envelope) {
            return Envelope::startSession(envelope, lifetimeSeconds, processingDisclosure, now);
        },
        KeyboardVoiceStorage::UnreadableFile::setAside);
}

std::optional<KeyboardVoiceSnapshot> KeyboardVoiceStore::snapshot(Date now) const {
    return storage_.withLockedEnvelope(now, [](MaybeEnvelope& envelope) {
        return envelope ? std::optional(envelope->snapshot) : std::nullopt;
    });
}

void KeyboardVoiceStore::post(const KeyboardVoiceCommand& command, Date now) const {
    storage_.withLockedEnvelope(
        now, [&](MaybeEnvelope& envelope) { Envelope::post(envelope, command); });
}

std::optional<KeyboardVoiceCommand> KeyboardVoiceStore::takeCommand(const Uuid& sessionID,
                                                                    Date now) const {
    return storage_.withLockedEnvelope(now, [&](MaybeEnvelope& envelope) {
        return Envelope::takeCommand(envelope, sessionID, now);
    });
}

void KeyboardVoiceStore::publish(const Uuid& sessionID, const KeyboardVoicePublication& publication,
                                 Date now) const {
    require(std::isfinite(now.secondsSinceReferenceDate()));
    if (publication.audioLevel) {
        const float level = *publication.audioLevel;
        require(std::isfinite(level) && level >= 0 && level <= 1);
    }
    require(!publication.message || publication.message->size() <= Envelope::shortTextLimitBytes);
    require(!publication.result || publication.result->size() <= Envelope::resultTextLimitBytes);
    storage_.withLockedEnvelope(now, [&](MaybeEnvelope& envelope) {
        Envelope::publish(envelope, sessionID, publication, now);
    });
}

void KeyboardVoiceStore::retireSession(const Uuid& sessionID, Date now) const {
    storage_.withLockedEnvelope(
        now, [&](MaybeEnvelope& envelope) { Envelope::retireSession(envelope, sessionID, now); });
}

std::optional<std::string> KeyboardVoiceStore::claimResult(const Uuid& requestID,
                                                           const Uuid& targetDocumentID,
                                                           bool anyDocument, Date now) const {
    return storage_.withLockedEnvelope(now, [&](MaybeEnvelope& envelope) {
        return Envelope::claimResult(envelope, requestID, targetDocumentID, anyDocument, now);
    });
}

} // namespace orlune
