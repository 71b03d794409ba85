#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceCommand.hpp"
#include "Core/KeyboardVoice/KeyboardVoicePublication.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceSnapshot.hpp"
#include "OrluneData/KeyboardVoice/KeyboardVoiceStorage.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The operations host and keyboard call on the shared voice session. Each checks its arguments,
// then runs one envelope step inside one locked read-modify-write of the file. All are
// synchronous (they wait, bounded, for the lock), read the file afresh, and throw only
// KeyboardVoiceError; a refused step leaves the file as it was apart from the ageing. A plain
// value: copies are interchangeable and may go to any thread.
class KeyboardVoiceStore {
public:
    static constexpr std::string_view appGroupIdentifier = "group.dev.eriverizav.ori";
    static constexpr std::string_view folderName = "KeyboardVoice";
    static constexpr std::string_view handoffURL = "dudezuvere://keyboard";

    explicit KeyboardVoiceStore(KeyboardVoiceStorage storage)
        : storage_(std::move(storage)) {}

    // The store over the folder "KeyboardVoice" of the app-group container shared with the
    // keyboard ($XDG_RUNTIME_DIR/group.dev.eriverizav.ori). Creates nothing; the container and
    // the folder are made (0700) or checked (this user's, no link) on first access. Throws
    // appGroupUnavailable when no container folder can be named.
    static KeyboardVoiceStore appGroup(KeyboardVoiceStorageOptions options = {});

    const KeyboardVoiceStorage& storage() const { return storage_; }

    // Host: replaces whatever the file holds with a new session of at most 300 s. A file that
    // cannot be read is set aside (kept once for inspection) rather than blocking every later
    // session; a file of another version is refused.
    KeyboardVoiceSnapshot startKeyboardSession(double lifetimeSeconds,
                                               const std::string& processingDisclosure,
                                               Date now) const;
    // Both sides: the snapshot as read and aged, or none when there is no file.
    std::optional<KeyboardVoiceSnapshot> snapshot(Date now) const;
    // Keyboard (and the host's ambient controls): admits one command.
    void post(const KeyboardVoiceCommand& command, Date now) const;
    // Host: the pending command, carried out in the envelope, or none.
    std::optional<KeyboardVoiceCommand> takeCommand(const Uuid& sessionID, Date now) const;
    // Host: progress, results and messages.
    void publish(const Uuid& sessionID, const KeyboardVoicePublication& publication,
                 Date now) const;
    // Host: stops command intake; closes when nothing is in flight.
    void retireSession(const Uuid& sessionID, Date now) const;
    // Keyboard: takes the published text of a request, or none.
    std::optional<std::string> claimResult(const Uuid& requestID, const Uuid& targetDocumentID,
                                           bool anyDocument, Date now) const;

private:
    KeyboardVoiceStorage storage_;
};

} // namespace orlune
