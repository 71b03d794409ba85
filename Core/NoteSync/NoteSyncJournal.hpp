#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/NoteSync/PendingNoteChange.hpp"
#include "Core/NoteSync/UnreadableNoteRecord.hpp"
#include "Core/Records/Note.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orlune {

// The sync engine's memory between runs: the latest local revision of every known note, per
// account scope the server version last acknowledged for each note, the pull cursor and the
// notes whose server records cannot be read here, and the scope sync is bound to. A note is
// pending while its revision has no matching receipt. A plain value; no operation fails. It
// remembers which notes its operations changed since the last takeUpdate(), so that a save can
// write only those.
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
        // The content digest (SyncableNote::contentDigest) of the note as this machine held it
        // when it was acknowledged, so that a later change no one journaled is found; absent for
        // a deletion, and in a journal kept before digests were.
        std::optional<std::string> digest;
        bool operator==(const Receipt&) const = default;
    };

    std::optional<std::string> activeScope;
    std::map<Uuid, Mutation> mutations;
    std::map<std::string, std::map<Uuid, Receipt>> receipts;
    std::map<std::string, std::vector<std::uint8_t>> cursors;
    // Per scope, the notes whose server records this machine could not read, kept aside until
    // a run reads them (or finds them gone).
    std::map<std::string, std::map<Uuid, UnreadableNoteReason>> unreadable;

    // Everything the journal holds about one note, in every scope.
    struct NoteEntry {
        Uuid id;
        std::optional<Mutation> mutation;
        std::map<std::string, Receipt> receipts;
        std::map<std::string, UnreadableNoteReason> unreadable;
        bool operator==(const NoteEntry&) const = default;
    };
    // The entries of the notes changed since the last update, with the scope and the cursors as
    // they are now: applied to the journal they were taken from as it was at that update, it
    // gives the journal as it is now.
    struct Update {
        std::optional<std::string> activeScope;
        std::map<std::string, std::vector<std::uint8_t>> cursors;
        std::vector<NoteEntry> notes;
        bool operator==(const Update&) const = default;

        // {"activeScope"?, "cursors", "notes": {id: {"mutation"?, "receipts", "unreadable"?}}};
        // strict like the journal's own form.
        Json toJson() const;
        static Update fromJson(const Json& json);
    };

    // Records a saved note; nothing when `previous` is given, the note is tracked and only
    // updatedAt moved. A new note binds to the active scope, an edit keeps its mutation's.
    void recordChange(const Note& note, const std::optional<Note>& previous);
    // A deleted note: forgotten when it was never bound, otherwise a bound deletion.
    void recordDeletion(Uuid id);
    // Switches sync on for `scope` (nothing for the empty scope): untracked notes become known
    // unbound, and with `claimUnscoped` every unbound mutation is bound to `scope`.
    void activate(const std::string& scope, const std::vector<Note>& notes, bool claimUnscoped);
    void deactivate();
    // The pull position of `scope`; none starts the feed over.
    void setCursor(const std::string& scope, std::optional<std::vector<std::uint8_t>> cursor);
    // Keeps the note aside as unreadable in `scope`, or stops keeping it aside.
    void keepAside(const std::string& scope, Uuid id, UnreadableNoteReason reason);
    void stopKeepingAside(const std::string& scope, Uuid id);
    // Puts back a note's mutation as it was (none forgets it).
    void restoreMutation(Uuid id, const std::optional<Mutation>& mutation);

    // The changes to push in `scope`, ordered by the note id's text.
    std::vector<PendingNoteChange> pendingChanges(const std::string& scope,
                                                  const std::vector<Note>& notes) const;
    // The notes with a change to push in `scope`, in the same order; what pendingChanges gives
    // without reading a note (a pending edit of a note the library no longer holds included).
    std::vector<Uuid> pendingNoteIDs(const std::string& scope) const;
    // The change to push for a pending note, `note` being the library's copy; none when the note
    // is not pending, or its edit has no note to send.
    std::optional<PendingNoteChange> pendingChange(Uuid id, const std::string& scope,
                                                   const std::optional<Note>& note) const;
    // Files the receipt of an accepted push when the note's mutation is in `scope`, with the
    // digest of the content pushed.
    void markAccepted(const std::string& scope, const PendingNoteChange& change,
                      const std::string& version, std::int64_t serial = 0);
    // After a server record was handled: with `keepPending` false the note is acknowledged at
    // `version`, holding the content of `digest` (none for a deletion); with true its pending
    // change stays pending, now based on `version`. Either way `serial` is acknowledged, when it
    // is above the one acknowledged before.
    void noteRemoteVersion(Uuid id, const std::string& version, bool deleted,
                           const std::string& scope, bool keepPending, std::int64_t serial = 0,
                           std::optional<std::string> digest = std::nullopt);

    // What the library holds in `scope` that no one journaled (another process, an older build,
    // a restored backup wrote it): `changed`, the notes whose content is not the one acknowledged
    // (by digest), notes the journal never saw, and notes back after an acknowledged deletion;
    // `unverified`, the acknowledged notes without a digest (a journal kept before digests were),
    // with the digest of what the library holds. A pending note is neither: its push sends the
    // library's copy anyway. A note missing from the library is neither either: a deletion is
    // pushed only when it was journaled.
    struct LibraryScan {
        std::vector<Note> changed;
        std::vector<std::pair<Uuid, std::string>> unverified;
    };
    LibraryScan scanLibrary(const std::string& scope, const std::vector<Note>& notes) const;
    // Records each note as a local edit in `scope`, to be pushed.
    void recordUnjournaledChanges(const std::string& scope, const std::vector<Note>& notes);
    // An acknowledged note in `scope` whose receipt has no digest.
    bool isUnverified(Uuid id, const std::string& scope) const;
    // Gives an unverified note's receipt the digest of what the library holds.
    void adoptDigest(Uuid id, const std::string& scope, std::string digest);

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

    // True when something changed that only a whole save records (a scope switched on, a
    // journal replaced); an update is not enough then.
    bool needsWholeSave() const { return wholeChanged_; }
    bool hasUnsavedChanges() const {
        return wholeChanged_ || headerChanged_ || !changedNotes_.empty();
    }
    // The update since the last one, and forgets what it holds; see Update.
    Update takeUpdate();
    // After a save that failed: what it held counts as changed again.
    void keepUnsaved(const Update& update);
    // Before a whole save: nothing counts as changed; after one that failed, requireWholeSave.
    void markSaved();
    void requireWholeSave() { wholeChanged_ = true; }
    void apply(const Update& update);
    // Becomes `stored` (the journal as another process left it) with this journal's unsaved
    // changes applied over it, still unsaved.
    void rebaseOnto(NoteSyncJournal stored);
    NoteEntry entry(Uuid id) const;

private:
    void changed(Uuid id) { changedNotes_.insert(id); }
    void applyEntry(const NoteEntry& e);
    const Mutation* mutationInScope(Uuid id, const std::string& scope) const;
    bool isAcknowledged(Uuid id, const Mutation& mutation, const std::string& scope) const;
    const Receipt* receipt(Uuid id, const std::string& scope) const;

    std::set<Uuid> changedNotes_;
    bool wholeChanged_ = false;
    bool headerChanged_ = false;
};

} // namespace orlune
