#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/NoteSync/PendingNoteChange.hpp"
#include "Core/NoteSync/UnreadableNoteRecord.hpp"
#include "Core/Records/Note.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The sync engine's memory between runs: the latest local revision of every known note, per
// account scope the server version last acknowledged for each note, the pull cursor and the
// notes whose server records cannot be read here, and the scope sync is bound to. A note is
// pending while its revision has no matching receipt. A plain value; no operation fails.
struct NoteSyncJournal {
    struct Mutation {
        // A new random UUID on every recorded change.
        Uuid revision;
        // Absent = not yet bound to an account scope.
        std::optional<std::string> scope;
        bool deleted = false;
        bool operator==(const Mutation&) const = default;
    };
    struct Receipt {
        // The local revision the server has (or is treated as having).
        Uuid localRevision;
        // Sent as the base of the next push of the note.
        std::string remoteVersion;
        // The highest record serial acknowledged for the note; never goes down, and a server
        // record of a lower one is refused.
        std::int64_t serial = 0;
        bool operator==(const Receipt&) const = default;
    };

    std::optional<std::string> activeScope;
    std::map<Uuid, Mutation> mutations;
    std::map<std::string, std::map<Uuid, Receipt>> receipts;
    std::map<std::string, std::vector<std::uint8_t>> cursors;
    // Per scope, the notes whose server records this machine could not read, kept aside until
    // a run reads them (or finds them gone).
    std::map<std::string, std::map<Uuid, UnreadableNoteReason>> unreadable;

    // Records a saved note; nothing when `previous` is given, the note is tracked and only
    // updatedAt moved. A new note binds to the active scope, an edit keeps its mutation's.
    void recordChange(const Note& note, const std::optional<Note>& previous);
    // A deleted note: forgotten when it was never bound, otherwise a bound deletion.
    void recordDeletion(Uuid id);
    // Switches sync on for `scope` (nothing for the empty scope): untracked notes become known
    // unbound, and with `claimUnscoped` every unbound mutation is bound to `scope`.
    void activate(const std::string& scope, const std::vector<Note>& notes, bool claimUnscoped);
    void deactivate() { activeScope.reset(); }

    // The changes to push in `scope`, ordered by the note id's text.
    std::vector<PendingNoteChange> pendingChanges(const std::string& scope,
                                                  const std::vector<Note>& notes) const;
    // Files the receipt of an accepted push when the note's mutation is in `scope`.
    void markAccepted(const std::string& scope, const PendingNoteChange& change,
                      const std::string& version, std::int64_t serial = 0);
    // After a server record was handled: with `keepPending` false the note is acknowledged at
    // `version`; with true its pending change stays pending, now based on `version`. Either way
    // `serial` is acknowledged, when it is above the one acknowledged before.
    void noteRemoteVersion(Uuid id, const std::string& version, bool deleted,
                           const std::string& scope, bool keepPending, std::int64_t serial = 0);

    bool isDeleted(Uuid id, const std::string& scope) const;
    bool hasPendingEdit(Uuid id, const std::string& scope) const;
    bool hasPendingDeletion(Uuid id, const std::string& scope) const;
    std::optional<Uuid> trackedRevision(Uuid id, const std::string& scope) const;
    std::optional<std::string> acknowledgedVersion(Uuid id, const std::string& scope) const;
    // The highest record serial acknowledged for the note in `scope`; 0 when none.
    std::int64_t acknowledgedSerial(Uuid id, const std::string& scope) const;
    // How many notes of `scope` are kept aside, by reason.
    UnreadableNoteCounts unreadableCounts(const std::string& scope) const;

    // The stored form: {"activeScope"?, "mutations", "receipts", "cursors", "unreadable"?};
    // note-id maps are objects keyed by the upper-case UUID text, cursors standard padded Base64;
    // a receipt's "serial" and "unreadable" are written only when there is something to say, so
    // a journal without either reads as before. Decoding is strict and throws JsonDecodingError
    // on the first deviation.
    Json toJson() const;
    static NoteSyncJournal fromJson(const Json& json);

private:
    const Mutation* mutationInScope(Uuid id, const std::string& scope) const;
    bool isAcknowledged(Uuid id, const Mutation& mutation, const std::string& scope) const;
    const Receipt* receipt(Uuid id, const std::string& scope) const;
};

} // namespace orlune
