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

Task<void> NoteSyncEngine::storeWrite(Self self, PageWrites* batch, DictationStore::NoteWrite write,
                                      std::function<void()> then, bool guarded) {
    if (batch) {
        batch->writes.push_back(std::move(write));
        batch->then.push_back(std::move(then));
        batch->guarded.push_back(guarded);
        co_return;
    }
    if (write.note) {
        co_await self->store_->upsertNote(*write.note);
    } else {
        co_await self->store_->deleteNote(write.id);
    }
    then();
}

Task<void> NoteSyncEngine::writePage(Self self, PageWrites batch, std::string scope,
                                     const Tracked& tracked) {
    // A note edited here since its record was merged keeps the edit: its write is left out.
    std::vector<DictationStore::NoteWrite> writes;
    std::vector<std::function<void()>> then;
    for (std::size_t i = 0; i < batch.writes.size(); ++i) {
        if (batch.guarded[i] && !self->isUnchanged(batch.writes[i].id, scope, tracked)) {
            continue;
        }
        writes.push_back(std::move(batch.writes[i]));
        then.push_back(std::move(batch.then[i]));
    }
    if (writes.empty()) {
        co_return;
    }
    co_await self->store_->writeNotes(std::move(writes));
    for (const std::function<void()>& t : then) {
        t();
    }
}

Task<void> NoteSyncEngine::preserveConflictCopy(Self self, Note copy, NotesByID& localNotes,
                                                NoteSyncTally& tally, PageWrites* batch) {
    std::optional<Note> previous;
    if (const auto it = localNotes.find(copy.id); it != localNotes.end()) {
        if (SyncableNote::from(it->second).hasSameContent(SyncableNote::from(copy))) {
            co_return;
        }
        previous = it->second;
    }
    DictationStore::NoteWrite write;
    write.id = copy.id;
    write.note = copy;
    std::function<void()> then = [self, copy, previous, &localNotes, &tally] {
        localNotes[copy.id] = copy;
        self->journal_.recordChange(copy, previous);
        ++tally.conflictsPreserved;
    };
    co_await storeWrite(self, batch, std::move(write), std::move(then), false);
}

Task<bool> NoteSyncEngine::merge(Self self, RemoteNoteRecord record, std::string scope,
                                 NotesByID& localNotes, const Tracked& tracked,
                                 NoteSyncTally& tally, PageWrites* batch) {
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
            DictationStore::NoteWrite write;
            write.id = id;
            write.note = record.content->toNote(std::nullopt);
            std::function<void()> then = [self, id, scope, record, restored = *write.note,
                                          &localNotes, &tracked, &tally] {
                if (self->isUnchanged(id, scope, tracked)) {
                    localNotes[id] = restored;
                    self->journal_.noteRemoteVersion(id, record.version, false, scope, false,
                                                     record.serial,
                                                     record.content->contentDigest());
                    ++tally.merged;
                }
            };
            co_await storeWrite(self, batch, std::move(write), std::move(then), true);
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
        co_await preserveConflictCopy(self, std::move(*copy), localNotes, tally, batch);
    }
    const auto& value = decision.value();
    if (const auto* apply = std::get_if<NoteMergeDecision::ApplyRemote>(&value)) {
        if (!self->isUnchanged(id, scope, tracked)) {
            co_return true;
        }
        DictationStore::NoteWrite write;
        write.id = id;
        write.note = apply->merged;
        std::function<void()> then = [self, id, scope, record, merged = apply->merged, &localNotes,
                                      &tracked, &tally] {
            // The store write waited: a local edit recorded meanwhile keeps its pending change.
            if (!self->isUnchanged(id, scope, tracked)) {
                return;
            }
            localNotes[id] = merged;
            self->journal_.noteRemoteVersion(id, record.version, false, scope, false, record.serial,
                                             SyncableNote::from(merged).contentDigest());
            ++tally.merged;
        };
        co_await storeWrite(self, batch, std::move(write), std::move(then), true);
    } else if (std::holds_alternative<NoteMergeDecision::KeepLocal>(value)) {
        self->journal_.noteRemoteVersion(id, record.version, false, scope, true, record.serial);
    } else if (std::holds_alternative<NoteMergeDecision::DeleteLocal>(value)) {
        if (!self->isUnchanged(id, scope, tracked)) {
            co_return true;
        }
        DictationStore::NoteWrite write;
        write.id = id;
        std::function<void()> then = [self, id, scope, record, &localNotes, &tracked, &tally] {
            if (!self->isUnchanged(id, scope, tracked)) {
                return;
            }
            localNotes.erase(id);
            self->journal_.noteRemoteVersion(id, record.version, true, scope, false, record.serial);
            ++tally.deletedLocally;
        };
        co_await storeWrite(self, batch, std::move(write), std::move(then), true);
    } else {
        // Ignored: the library holds the record's content already, or neither holds the note.
        std::optional<std::string> digest;
        if (record.content) {
            digest = record.content->contentDigest();
        }
        self->journal_.noteRemoteVersion(id, record.version, record.isDeletion(), scope,
                                         editPending, record.serial, std::move(digest));
    }
    co_return true;
}

} // namespace orlune
