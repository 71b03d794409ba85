#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceCommand.hpp"
#include "Core/KeyboardVoice/KeyboardVoicePublication.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceSnapshot.hpp"
#include "OrluneData/KeyboardVoice/KeyboardVoiceStore.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The host's single point of access to the shared voice-session store. Its operations run one
// at a time on its own serial executor (never on the main thread: the store blocks while it
// waits for the file lock), so the host's own read-modify-write sequences never interleave;
// the file lock separates it from the keyboard. Every operation fails only with
// KeyboardVoiceError, storageUnavailable while no store is installed. Held by std::shared_ptr;
// each Task keeps the object alive while it runs.
class KeyboardVoiceIPC : public std::enable_shared_from_this<KeyboardVoiceIPC> {
public:
    // The outcome of one heartbeat: the snapshot after it and the command it took, if any.
    struct Update {
        KeyboardVoiceSnapshot snapshot;
        std::optional<KeyboardVoiceCommand> command;
    };

    // `serial` runs the operations one at a time (a Strand); it must outlive the object.
    static std::shared_ptr<KeyboardVoiceIPC> make(Executor& serial);

    // Installs the store `makeStore` returns; its error goes to the caller and no store is set.
    Task<void> installStore(std::function<KeyboardVoiceStore()> makeStore);
    // A new shared session (KeyboardVoiceStore::startKeyboardSession).
    Task<KeyboardVoiceSnapshot> startSession(double lifetimeSeconds, std::string disclosure,
                                             Date now);
    // The snapshot of the session `sessionID`: unavailable without a file, staleSession when
    // the file holds another session.
    Task<KeyboardVoiceSnapshot> snapshot(Uuid sessionID, Date now);
    // One poll: takes the keyboard's pending command, advances the shared phase from the running
    // take's, refreshes the heartbeat (when 1 s old) and the level.
    Task<Update> heartbeat(Uuid sessionID, std::optional<KeyboardVoiceRequest> request,
                           float audioLevel, std::optional<KeyboardVoicePhase> takePhase, Date now);
    // Retires the session (keeping an unclaimed result and its message); what the file shows
    // afterwards, or none without a file.
    Task<std::optional<KeyboardVoiceSnapshot>> endSession(Uuid sessionID, Date now);
    // Posts a command as the keyboard would (the ambient controls).
    Task<void> post(KeyboardVoiceCommand command, Date now);
    // Publishes an outcome for `publication.request` only while the shared snapshot still shows
    // that request; returns the snapshot afterwards (unchanged when the keyboard moved on).
    Task<KeyboardVoiceSnapshot> publishOutcome(Uuid sessionID, KeyboardVoicePublication publication,
                                               Date now);

    // The same operations run inline on the caller's thread, for the serial executor's jobs
    // and for tests.
    KeyboardVoiceSnapshot snapshotNow(const Uuid& sessionID, Date now) const;
    Update heartbeatNow(const Uuid& sessionID, const std::optional<KeyboardVoiceRequest>& request,
                        float audioLevel, std::optional<KeyboardVoicePhase> takePhase,
                        Date now) const;
    std::optional<KeyboardVoiceSnapshot> endSessionNow(const Uuid& sessionID, Date now) const;
    KeyboardVoiceSnapshot publishOutcomeNow(const Uuid& sessionID,
                                            const KeyboardVoicePublication& publication,
                                            Date now) const;
    void setStore(std::optional<KeyboardVoiceStore> store) { store_ = std::move(store); }

private:
    explicit KeyboardVoiceIPC(Executor& serial)
        : serial_(serial) {}
    const KeyboardVoiceStore& store() const;

    static Task<void> runInstall(std::shared_ptr<KeyboardVoiceIPC> self,
                                 std::function<KeyboardVoiceStore()> makeStore);
    static Task<KeyboardVoiceSnapshot> runStart(std::shared_ptr<KeyboardVoiceIPC> self,
                                                double lifetime, std::string disclosure, Date now);
    static Task<KeyboardVoiceSnapshot> runSnapshot(std::shared_ptr<KeyboardVoiceIPC> self,
                                                   Uuid sessionID, Date now);
    static Task<Update> runHeartbeat(std::shared_ptr<KeyboardVoiceIPC> self, Uuid sessionID,
                                     std::optional<KeyboardVoiceRequest> request, float level,
                                     std::optional<KeyboardVoicePhase> takePhase, Date now);
    static Task<std::optional<KeyboardVoiceSnapshot>> runEnd(std::shared_ptr<KeyboardVoiceIPC> self,
                                                             Uuid sessionID, Date now);
    static Task<void> runPost(std::shared_ptr<KeyboardVoiceIPC> self, KeyboardVoiceCommand command,
                              Date now);
    static Task<KeyboardVoiceSnapshot> runPublish(std::shared_ptr<KeyboardVoiceIPC> self,
                                                  Uuid sessionID,
                                                  KeyboardVoicePublication publication, Date now);

    Executor& serial_;
    std::optional<KeyboardVoiceStore> store_;
};

} // namespace orlune
