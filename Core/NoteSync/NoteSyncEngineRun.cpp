#include "Core/Async/Cancellation.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Errors/ErrorTypeName.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/NoteSync/NoteSyncEngine.hpp"

namespace orlune {

namespace {

const char* const kAlreadyRunning = "A sync is already running";
const char* const kJournalUnsaved = "The sync journal could not be saved";

std::string changes(int count) {
    return std::to_string(count) + (count == 1 ? " change" : " changes");
}

// Why a run that pushed what it could still leaves `left` changes here.
NoteSyncError notAllPushed(int left, int refused, const std::optional<std::string>& refusal) {
    const char* const them = left == 1 ? "it" : "them";
    if (refused > 0) {
        return NoteSyncError::backend("the sync server refused " + changes(refused) +
                                          (refusal ? " (" + *refusal + ")" : std::string()) +
                                          "; the next run sends " + them + " again",
                                      true);
    }
    return NoteSyncError::backend(changes(left) +
                                      " could not be sent in this run; the next run "
                                      "sends " +
                                      them,
                                  true);
}

} // namespace

Task<NoteSyncOutcome> NoteSyncEngine::syncOnStrand(Self self) {
    co_await switchTo(self->strand_);
    co_await loadJournal(self);
    if (!self->journal_.activeScope) {
        co_return NoteSyncOutcome::disabled();
    }
    const std::string scope = *self->journal_.activeScope;
    if (self->running_) {
        const int pending = co_await pendingCount(self, scope);
        co_return NoteSyncOutcome::deferred(pending, NoteSyncError::backend(kAlreadyRunning, true));
    }
    self->running_ = true;
    co_return co_await runSteps(self, scope);
}

Task<NoteSyncOutcome> NoteSyncEngine::runSteps(Self self, std::string scope) {
    std::exception_ptr failure;
    NoteSyncTally tally;
    std::optional<std::string> refusal;
    try {
        {
            const JournalChange held = co_await beginJournalChange(self);
            co_await flushIfNeeded(self);
        }
        const std::string accountScope = co_await self->backend_->accountScope();
        if (accountScope != scope) {
            const JournalChange held = co_await beginJournalChange(self);
            self->journal_.deactivate();
            co_await applySaveRule(self);
            self->finishRun(std::nullopt, NoteSyncError::accountChanged());
            co_return NoteSyncOutcome::stopped(NoteSyncError::accountChanged(), true);
        }
        Unverified unverified = co_await findUnjournaledChanges(self, scope);
        co_await pull(self, scope, tally);
        co_await verifyUnverified(self, scope, std::move(unverified), tally);
        co_await retryUnreadable(self, scope, tally);
        co_await push(self, scope, tally, refusal);
        // Completed means every local change is on the server: one refused, one beyond the
        // rounds of this run or one made while it ran still waits.
        const int left = co_await pendingCount(self, scope);
        if (left > 0) {
            failure = std::make_exception_ptr(notAllPushed(left, tally.rejected, refusal));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A run whose work never reached the journal file is not reported as synced: after a
    // restart its receipts would be gone.
    if (!failure && self->needsFlush_) {
        failure = std::make_exception_ptr(NoteSyncError::backend(kJournalUnsaved, true));
    }
    if (!failure) {
        self->finishRun(self->clock_->now(), std::nullopt);
        co_return NoteSyncOutcome::completed(tally, self->journal_.unreadableCounts(scope));
    }
    const NoteSyncError error = syncError(failure);
    self->finishRun(std::nullopt, error);
    const int pending = co_await pendingCountWithUnjournaled(self, scope);
    if (error.isTransient()) {
        co_return NoteSyncOutcome::deferred(pending, error);
    }
    co_return NoteSyncOutcome::stopped(error, false);
}

NoteSyncError NoteSyncEngine::syncError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const NoteSyncError& e) {
        return e;
    } catch (const Cancelled&) {
        return NoteSyncError::backend("Cancelled", true);
    } catch (const std::exception& e) {
        return NoteSyncError::backend(errorTypeName(e), true);
    } catch (...) {
        return NoteSyncError::backend("unknown error", true);
    }
}

Task<NoteSyncEngine::NotesByID> NoteSyncEngine::localNotes(Self self, std::vector<Uuid> ids) {
    NotesByID out;
    out.reserve(ids.size());
    for (const Uuid& id : ids) {
        if (out.contains(id)) {
            continue;
        }
        std::optional<Note> note = co_await self->store_->note(id);
        if (note) {
            out.try_emplace(id, std::move(*note));
        }
    }
    co_return out;
}

NoteSyncEngine::Tracked NoteSyncEngine::trackedRevisions(const std::vector<Uuid>& ids,
                                                         const std::string& scope) const {
    Tracked out;
    for (const Uuid& id : ids) {
        if (const auto revision = journal_.trackedRevision(id, scope)) {
            out[id] = *revision;
        }
    }
    return out;
}

Task<void> NoteSyncEngine::pull(Self self, std::string scope, NoteSyncTally& tally) {
    std::optional<std::vector<std::uint8_t>> cursor;
    if (const auto it = self->journal_.cursors.find(scope); it != self->journal_.cursors.end()) {
        cursor = it->second;
    }
    int pages = 0;
    while (true) {
        checkCancellation();
        std::optional<RemoteNoteChanges> page;
        bool expired = false;
        try {
            std::optional<std::vector<std::uint8_t>> sent = cursor;
            page = co_await self->backend_->fetchChanges(std::move(sent));
        } catch (const NoteSyncError& e) {
            if (e.kind() != NoteSyncError::Kind::cursorExpired || !cursor) {
                throw;
            }
            expired = true;
        }
        if (expired) {
            const JournalChange held = co_await beginJournalChange(self);
            self->journal_.setCursor(scope, std::nullopt);
            co_await applySaveRule(self);
            ++pages;
            if (pages == self->maxRounds_) {
                co_return;
            }
            cursor.reset();
            continue;
        }
        {
            const JournalChange held = co_await beginJournalChange(self);
            co_await mergePage(self, *page, scope, tally);
            self->journal_.setCursor(scope, page->cursor);
            co_await applySaveRule(self);
        }
        if (!page->hasMore) {
            co_return;
        }
        ++pages;
        if (pages == self->maxRounds_) {
            co_return;
        }
        cursor = page->cursor;
    }
}

Task<void> NoteSyncEngine::mergePage(Self self, const RemoteNoteChanges& page, std::string scope,
                                     NoteSyncTally& tally) {
    std::vector<Uuid> ids;
    ids.reserve(page.records.size());
    for (const RemoteNoteRecord& record : page.records) {
        ids.push_back(record.noteID);
    }
    // Only the notes the page names are read, whatever the library's size.
    NotesByID localNotes = co_await NoteSyncEngine::localNotes(self, ids);
    // A note synced before digests were kept, whose text is not the server's: who changed it
    // cannot be told, so it counts as edited here and the merge rules keep both texts (a server
    // that still holds the acknowledged version takes the edit).
    std::vector<Note> differing;
    for (const RemoteNoteRecord& record : page.records) {
        const auto local = localNotes.find(record.noteID);
        if (local != localNotes.end() && record.content &&
            self->journal_.isUnverified(record.noteID, scope) &&
            !SyncableNote::from(local->second).hasSameContent(*record.content)) {
            differing.push_back(local->second);
        }
    }
    self->journal_.recordUnjournaledChanges(scope, differing);
    const Tracked tracked = self->trackedRevisions(ids, scope);
    // Where the store can, every write of the page goes in one transaction after the merge.
    PageWrites batch;
    PageWrites* batching = self->store_->writesNotesTogether() ? &batch : nullptr;
    for (const RemoteNoteRecord& record : page.records) {
        co_await merge(self, record, scope, localNotes, tracked, tally, batching);
        // Read at last, whatever the merge made of it: no longer kept aside.
        self->journal_.stopKeepingAside(scope, record.noteID);
    }
    co_await writePage(self, std::move(batch), scope, tracked);
    for (const UnreadableNoteRecord& unreadable : page.unreadable) {
        self->journal_.keepAside(scope, unreadable.noteID, unreadable.reason);
    }
    tally.refused += page.refused;
}

Task<void> NoteSyncEngine::retryUnreadable(Self self, std::string scope, NoteSyncTally& tally) {
    const auto kept = self->journal_.unreadable.find(scope);
    if (kept == self->journal_.unreadable.end()) {
        co_return;
    }
    std::vector<Uuid> waiting;
    for (const auto& [id, reason] : kept->second) {
        waiting.push_back(id);
    }
    for (int round = 0; round < self->maxRounds_; ++round) {
        const std::size_t start = static_cast<std::size_t>(round) * self->batchSize_;
        if (start >= waiting.size()) {
            break;
        }
        checkCancellation();
        const std::size_t end =
            std::min(waiting.size(), start + static_cast<std::size_t>(self->batchSize_));
        std::vector<Uuid> asked(waiting.begin() + static_cast<std::ptrdiff_t>(start),
                                waiting.begin() + static_cast<std::ptrdiff_t>(end));
        const RemoteNoteChanges answer = co_await self->backend_->fetchNotes(asked);
        const JournalChange held = co_await beginJournalChange(self);
        // A note the server no longer holds leaves nothing to wait for.
        for (const Uuid& id : asked) {
            self->journal_.stopKeepingAside(scope, id);
        }
        co_await mergePage(self, answer, scope, tally);
        co_await applySaveRule(self);
    }
}

Task<NoteSyncEngine::Unverified> NoteSyncEngine::findUnjournaledChanges(Self self,
                                                                        std::string scope) {
    // Listed under the hold: another process's journaled edit is both in the library and in
    // the journal, or in neither.
    const JournalChange held = co_await beginJournalChange(self);
    const std::vector<Note> notes = co_await self->store_->allNotes();
    NoteSyncJournal::LibraryScan scan = self->journal_.scanLibrary(scope, notes);
    if (!scan.changed.empty()) {
        OrluneLog::category("sync").notice(
            std::to_string(scan.changed.size()) +
            " notes were changed in the library without the sync journal; they are sent as "
            "edits");
    }
    self->journal_.recordUnjournaledChanges(scope, scan.changed);
    co_await applySaveRule(self);
    co_return std::move(scan.unverified);
}

Task<void> NoteSyncEngine::verifyUnverified(Self self, std::string scope, Unverified unverified,
                                            NoteSyncTally& tally) {
    std::size_t next = 0;
    for (int round = 0; round < self->maxRounds_; ++round) {
        // The pull may have settled some: only the ones still unverified are asked for.
        Unverified batch;
        while (next < unverified.size() && static_cast<int>(batch.size()) < self->batchSize_) {
            if (self->journal_.isUnverified(unverified[next].first, scope)) {
                batch.push_back(unverified[next]);
            }
            ++next;
        }
        if (batch.empty()) {
            co_return;
        }
        checkCancellation();
        std::vector<Uuid> asked;
        asked.reserve(batch.size());
        for (const auto& [id, digest] : batch) {
            asked.push_back(id);
        }
        const RemoteNoteChanges answer = co_await self->backend_->fetchNotes(std::move(asked));
        const JournalChange held = co_await beginJournalChange(self);
        co_await mergePage(self, answer, scope, tally);
        // No readable record to compare with: what the library holds is taken as synced.
        for (auto& [id, digest] : batch) {
            self->journal_.adoptDigest(id, scope, std::move(digest));
        }
        co_await applySaveRule(self);
    }
}

Task<void> NoteSyncEngine::push(Self self, std::string scope, NoteSyncTally& tally,
                                std::optional<std::string>& refusal) {
    // Changes the server refused in this run, by note and revision: they are not sent again
    // until the next run, so one unpushable note never holds back the ones after it.
    std::set<std::pair<Uuid, Uuid>> refused;
    int rounds = 0;
    while (true) {
        checkCancellation();
        // Only the pending notes of this batch are read from the library.
        NotesByID localNotes;
        std::vector<PendingNoteChange> batch;
        for (const Uuid& id : self->journal_.pendingNoteIDs(scope)) {
            const auto revision = self->journal_.trackedRevision(id, scope);
            if (revision && refused.contains(std::make_pair(id, *revision))) {
                continue;
            }
            std::optional<Note> note;
            if (!self->journal_.isDeleted(id, scope)) {
                note = co_await self->store_->note(id);
            }
            if (note) {
                localNotes.insert_or_assign(id, *note);
            }
            // The read waited: the change is taken as the journal says now.
            if (auto change = self->journal_.pendingChange(id, scope, note)) {
                batch.push_back(std::move(*change));
            }
            if (static_cast<int>(batch.size()) == self->batchSize_) {
                break;
            }
        }
        if (batch.empty()) {
            co_return;
        }
        std::vector<Uuid> ids;
        ids.reserve(batch.size());
        for (const PendingNoteChange& change : batch) {
            ids.push_back(change.noteID);
        }
        const Tracked tracked = self->trackedRevisions(ids, scope);
        std::vector<PendingNoteChange> sent = batch;
        const std::vector<NoteSyncPushResult> results =
            co_await self->backend_->push(std::move(sent));
        const JournalChange held = co_await beginJournalChange(self);
        bool progress = false;
        bool refusedAny = false;
        for (const NoteSyncPushResult& result : results) {
            if (const auto* accepted = std::get_if<NoteSyncPushResult::Accepted>(&result.value())) {
                const auto change =
                    std::find_if(batch.begin(), batch.end(), [&](const PendingNoteChange& c) {
                        return c.noteID == accepted->noteID;
                    });
                if (change != batch.end()) {
                    self->journal_.markAccepted(scope, *change, accepted->version,
                                                accepted->serial);
                    ++tally.pushed;
                    progress = true;
                }
            } else if (const auto* rejected =
                           std::get_if<NoteSyncPushResult::Rejected>(&result.value())) {
                ++tally.rejected;
                if (!refusal) {
                    refusal = rejected->reason;
                }
                for (const PendingNoteChange& pending : batch) {
                    if (pending.noteID == rejected->noteID) {
                        refused.emplace(pending.noteID, pending.revision);
                    }
                }
                refusedAny = true;
            } else {
                const auto& conflict = std::get<NoteSyncPushResult::Conflict>(result.value());
                // A refused record leaves the change where it was: sending it again would only
                // meet the same record.
                const bool merged = co_await merge(self, conflict.record, scope, localNotes,
                                                   tracked, tally, nullptr);
                progress = progress || merged;
            }
        }
        co_await applySaveRule(self);
        if (!progress && !refusedAny) {
            co_return;
        }
        ++rounds;
        if (rounds == self->maxRounds_) {
            co_return;
        }
    }
}

} // namespace orlune
