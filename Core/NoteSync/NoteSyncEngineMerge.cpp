#include "Core/Log/OrluneLog.hpp"
#include "Core/NoteSync/NoteSyncEngine.hpp"
#include "Core/NoteSync/NoteSyncMerge.hpp"

#include <string>

namespace orlune {

bool NoteSyncEngine::isUnchanged(Uuid id, const std::string& scope, const Tracked& tracked) const {
    const auto now = journal_.trackedRevision(id, scope);
    const auto it = tracked.find(id);
    if (it == tracked.end()) {
        return !now.has_value();
    }
    return now && *now == it->second;
}

Task<bool> NoteSyncEngine::preserveConflictCopy(Self self, Note copy, NotesByID& localNotes) {
    std::optional<Note> previous;
    if (const auto it = localNotes.find(copy.id); it != localNotes.end()) {
        if (SyncableNote::from(it->second).hasSameContent(SyncableNote::from(copy))) {
            co_return false;
        }
        previous = it->second;
    }
    co_await self->store_->upsertNote(copy);
    localNotes[copy.id] = copy;
    self->journal_.recordChange(copy, previous);
    co_return true;
}

Task<bool> NoteSyncEngine::merge(Self self, RemoteNoteRecord record, std::string scope,
                                 NotesByID& localNotes, const Tracked& tracked,
                                 NoteSyncTally& tally) {
    const Uuid id = record.noteID;
    NoteSyncJournal& journal = self->journal_;
    // The server stores and orders records, it does not decide what a note says: a sealed
    // version older than one this machine acknowledged is an old value passed off as new.
    const std::int64_t acknowledgedSerial = journal.acknowledgedSerial(id, scope);
    if (record.serial < acknowledgedSerial) {
        ++tally.refused;
        OrluneLog::category("sync").error(
            "The sync server sent version " + std::to_string(record.serial) + " of note " +
            id.uuidString() + " after this machine had acknowledged version " +
            std::to_string(acknowledgedSerial) + "; the older version was refused");
        co_return false;
    }
    if (journal.isDeleted(id, scope)) {
        if (!journal.hasPendingDeletion(id, scope)) {
            co_return true;
        }
        // A deletion never erases an edit made elsewhere: when the server holds content newer
        // than what this machine deleted, the edit comes back instead of being deleted.
        const auto acknowledged = journal.acknowledgedVersion(id, scope);
        const bool editedElsewhere =
            record.content && (!acknowledged || *acknowledged != record.version);
        if (editedElsewhere) {
            // Deleted here while the run waited: the deletion goes out on its old base, and
            // the server answers it with this edit as a conflict.
            if (!self->isUnchanged(id, scope, tracked)) {
                co_return true;
            }
            Note restored = record.content->toNote(std::nullopt);
            co_await self->store_->upsertNote(restored);
            if (self->isUnchanged(id, scope, tracked)) {
                localNotes[id] = restored;
                self->journal_.noteRemoteVersion(id, record.version, false, scope, false,
                                                 record.serial);
                ++tally.merged;
            }
            co_return true;
        }
        journal.noteRemoteVersion(id, record.version, true, scope, true, record.serial);
        co_return true;
    }
    const bool editPending = journal.hasPendingEdit(id, scope);
    if (!self->isUnchanged(id, scope, tracked)) {
        co_return true;
    }
    std::optional<Note> local;
    if (const auto it = localNotes.find(id); it != localNotes.end()) {
        local = it->second;
    }
    const auto acknowledged = journal.acknowledgedVersion(id, scope);
    const NoteMergeDecision decision =
        NoteSyncMerge::decide(record, local, editPending, acknowledged, false);
    if (auto copy = decision.conflictCopy()) {
        const bool saved = co_await preserveConflictCopy(self, std::move(*copy), localNotes);
        if (saved) {
            ++tally.conflictsPreserved;
        }
    }
    const auto& value = decision.value();
    if (const auto* apply = std::get_if<NoteMergeDecision::ApplyRemote>(&value)) {
        if (!self->isUnchanged(id, scope, tracked)) {
            co_return true;
        }
        co_await self->store_->upsertNote(apply->merged);
        // The store write waited: a local edit recorded meanwhile keeps its pending change.
        if (!self->isUnchanged(id, scope, tracked)) {
            co_return true;
        }
        localNotes[id] = apply->merged;
        self->journal_.noteRemoteVersion(id, record.version, false, scope, false, record.serial);
        ++tally.merged;
    } else if (std::holds_alternative<NoteMergeDecision::KeepLocal>(value)) {
        self->journal_.noteRemoteVersion(id, record.version, false, scope, true, record.serial);
    } else if (std::holds_alternative<NoteMergeDecision::DeleteLocal>(value)) {
        if (!self->isUnchanged(id, scope, tracked)) {
            co_return true;
        }
        co_await self->store_->deleteNote(id);
        if (!self->isUnchanged(id, scope, tracked)) {
            co_return true;
        }
        localNotes.erase(id);
        self->journal_.noteRemoteVersion(id, record.version, true, scope, false, record.serial);
        ++tally.deletedLocally;
    } else {
        self->journal_.noteRemoteVersion(id, record.version, record.isDeletion(), scope,
                                         editPending, record.serial);
    }
    co_return true;
}

} // namespace orlune
