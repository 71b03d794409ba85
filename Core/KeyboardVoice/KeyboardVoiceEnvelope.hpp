#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceCommand.hpp"
#include "Core/KeyboardVoice/KeyboardVoicePublication.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceSnapshot.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The one record host and keyboard share through the voice-session file: the host's snapshot,
// at most one pending command, every command and request id of the session, and whether the
// current request's outcome is published. Every operation below is pure; the store runs one of
// them per locked read-modify-write. A step that throws a KeyboardVoiceError must be run on a copy
// the caller drops (the store does), since checks and changes are not transactional by themselves.
struct KeyboardVoiceEnvelope {
    static constexpr int currentVersion = 1;
    // A session that accepts commands lapses when its heartbeat is this old (or in the future).
    static constexpr double heartbeatStalenessSeconds = 5;
    // The longest a session lives, and the longest expiresAt may lie after heartbeatAt.
    static constexpr double lifetimeCapSeconds = 300;
    // How long a published text result is kept.
    static constexpr double resultLifeSeconds = 120;
    static constexpr std::size_t identifierCapacity = 1024;
    static constexpr std::size_t shortTextLimitBytes = 8192;
    static constexpr std::size_t resultTextLimitBytes = 100000;

    int version = currentVersion;
    KeyboardVoiceSnapshot snapshot;
    std::optional<KeyboardVoiceCommand> command;
    std::vector<Uuid> commandIDs;
    std::vector<Uuid> requestIDs;
    bool resultPublished = false;

    bool operator==(const KeyboardVoiceEnvelope&) const = default;

    // The validity rules every envelope read from the file must meet.
    bool isValid() const;
    // Ageing: retires a lapsed session, withdraws an expired result. Returns whether anything
    // changed.
    bool expire(Date now);
    // Stops command intake; closes the session when nothing is left in flight.
    void retire(Date now);
    // Ends the session and clears everything the keyboard could still act on.
    void close(Date now);
    // Throws the KeyboardVoiceError that refuses `action` in the present state.
    void checkAdmission(const KeyboardVoiceCommand::Action& action) const;

    // The envelope steps of the store operations. `envelope` is the file's (absent: no file).
    static KeyboardVoiceSnapshot startSession(std::optional<KeyboardVoiceEnvelope>& envelope,
                                              double lifetimeSeconds,
                                              const std::string& processingDisclosure, Date now);
    static void post(std::optional<KeyboardVoiceEnvelope>& envelope,
                     const KeyboardVoiceCommand& command);
    static std::optional<KeyboardVoiceCommand>
    takeCommand(std::optional<KeyboardVoiceEnvelope>& envelope, const Uuid& sessionID, Date now);
    static void publish(std::optional<KeyboardVoiceEnvelope>& envelope, const Uuid& sessionID,
                        const KeyboardVoicePublication& publication, Date now);
    static std::optional<std::string> claimResult(std::optional<KeyboardVoiceEnvelope>& envelope,
                                                  const Uuid& requestID,
                                                  const Uuid& targetDocumentID, bool anyDocument,
                                                  Date now);
    static void retireSession(std::optional<KeyboardVoiceEnvelope>& envelope, const Uuid& sessionID,
                              Date now);

    Json toJson() const;
    static KeyboardVoiceEnvelope fromJson(const Json& json);
};

} // namespace orlune
