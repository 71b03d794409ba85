#include "Core/NoteSync/NoteSyncEngine.hpp"

#include "Core/Async/SwitchTo.hpp"

#include <algorithm>
#include <exception>

namespace orlune {

NoteSyncEngine::NoteSyncEngine(std::shared_ptr<DictationStore> store,
                               std::shared_ptr<NoteSyncBackend> backend,
                               std::shared_ptr<NoteSyncJournalStoring> journalStore,
                               std::shared_ptr<const DateProviding> clock, Limits limits,
                               Executor& executor)
    : store_(std::move(store))
    , backend_(std::move(backend))
    , journalStore_(std::move(journalStore))
    , clock_(std::move(clock))
    , batchSize_(std::max(1, limits.batchSize))
    , maxRounds_(std::max(1, limits.maxRounds))
    , strand_(executor) {}

Task<NoteSyncStatus> NoteSyncEngine::status() {
    return statusOnStrand(shared_from_this());
}

Task<NoteSyncStatus> NoteSyncEngine::enable(bool claimingUnscopedChanges) {
    return enableOnStrand(shared_from_this(), claimingUnscopedChanges);
}

Task<void> NoteSyncEngine::disable() {
    return disableOnStrand(shared_from_this());
}

Task<NoteSyncOutcome> NoteSyncEngine::sync() {
    return syncOnStrand(shared_from_this());
}

Task<void> NoteSyncEngine::recordChange(Note note, std::optional<Note> previous,
                                        StoreOperation operation) {
    const Uuid id = note.id;
    return recordOnStrand(shared_from_this(), id, std::move(note), std::move(previous),
                          std::move(operation));
}

Task<void> NoteSyncEngine::recordDeletion(Uuid id, StoreOperation operation) {
    return recordOnStrand(shared_from_this(), id, std::nullopt, std::nullopt, std::move(operation));
}

Task<void> NoteSyncEngine::loadJournal(Self self) {
    if (self->loaded_) {
        co_return;
    }
    std::optional<NoteSyncJournal> loaded;
    try {
        loaded = co_await self->journalStore_->load();
    } catch (const std::exception&) {
        loaded.reset();
    }
    if (!loaded) {
        self->needsFlush_ = false;
        co_return;
    }
    // Another operation may have loaded (or enabled) while this load waited: keep its journal.
    if (!self->loaded_) {
        self->journal_ = std::move(*loaded);
        self->loaded_ = true;
    }
}

Task<NoteSyncEngine::JournalChange> NoteSyncEngine::beginJournalChange(Self self) {
    std::optional<NoteSyncJournal> stored;
    bool held = true;
    try {
        stored = co_await self->journalStore_->beginChange();
    } catch (const std::exception&) {
        held = false;
    }
    if (stored) {
        // Another process wrote the journal (the sync tool ran, the application recorded an
        // edit): its journal is the one to change, with what this one has not saved yet.
        self->journal_.rebaseOnto(std::move(*stored));
        self->loaded_ = true;
    }
    co_return JournalChange(held ? self->journalStore_ : nullptr);
}

Task<void> NoteSyncEngine::applySaveRule(Self self) {
    if (!self->loaded_) {
        co_return;
    }
    if (!self->journal_.hasUnsavedChanges()) {
        co_return;
    }
    Task<bool> write = self->journal_.needsWholeSave() ? saveWhole(self) : saveUpdate(self);
    const bool saved = co_await std::move(write);
    self->needsFlush_ = !saved;
}

// What is written is taken before the write waits: a change made meanwhile stays unsaved.
Task<bool> NoteSyncEngine::saveWhole(Self self) {
    NoteSyncJournal snapshot = self->journal_;
    self->journal_.markSaved();
    bool saved = true;
    try {
        co_await self->journalStore_->save(std::move(snapshot));
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved) {
        self->journal_.requireWholeSave();
    }
    co_return saved;
}

Task<bool> NoteSyncEngine::saveUpdate(Self self) {
    const NoteSyncJournal::Update update = self->journal_.takeUpdate();
    bool saved = true;
    try {
        NoteSyncJournal::Update sent = update;
        co_await self->journalStore_->update(std::move(sent));
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved) {
        self->journal_.keepUnsaved(update);
    }
    co_return saved;
}

Task<void> NoteSyncEngine::flushIfNeeded(Self self) {
    if (!self->needsFlush_ || !self->loaded_) {
        co_return;
    }
    co_await applySaveRule(self);
}

void NoteSyncEngine::finishRun(std::optional<Date> syncedAt, std::optional<NoteSyncError> failure) {
    running_ = false;
    if (syncedAt) {
        lastSyncedAt_ = syncedAt;
    }
    lastFailure_ = std::move(failure);
}

Task<std::vector<Note>> NoteSyncEngine::notesOrEmpty(Self self) {
    std::vector<Note> notes;
    try {
        notes = co_await self->store_->allNotes();
    } catch (const std::exception&) {
        notes.clear();
    }
    co_return notes;
}

Task<int> NoteSyncEngine::pendingCount(Self self, std::string scope) {
    const std::vector<Uuid> ids = self->journal_.pendingNoteIDs(scope);
    // Past a few hundred, one read of the library costs less than a read per note.
    if (ids.size() > kMostNotesReadByID) {
        const std::vector<Note> notes = co_await notesOrEmpty(self);
        co_return static_cast<int>(self->journal_.pendingChanges(scope, notes).size());
    }
    int count = 0;
    for (const Uuid& id : ids) {
        std::optional<Note> note;
        if (!self->journal_.isDeleted(id, scope)) {
            try {
                note = co_await self->store_->note(id);
            } catch (const std::exception&) {
                note.reset();
            }
        }
        if (self->journal_.pendingChange(id, scope, note)) {
            ++count;
        }
    }
    co_return count;
}

Task<int> NoteSyncEngine::pendingCountWithUnjournaled(Self self, std::string scope) {
    const std::vector<Note> notes = co_await notesOrEmpty(self);
    const std::size_t journaled = self->journal_.pendingChanges(scope, notes).size();
    const std::size_t found = self->journal_.scanLibrary(scope, notes).changed.size();
    co_return static_cast<int>(journaled + found);
}

Task<NoteSyncStatus> NoteSyncEngine::currentStatus(Self self) {
    NoteSyncStatus status;
    status.lastSyncedAt = self->lastSyncedAt_;
    status.lastFailure = self->lastFailure_;
    if (!self->journal_.activeScope) {
        co_return status;
    }
    // What the next run would push, an edit written without the journal included.
    const int pending = co_await pendingCountWithUnjournaled(self, *self->journal_.activeScope);
    // The scope may have changed while the notes were read; report the one in force now.
    if (!self->journal_.activeScope) {
        co_return status;
    }
    status.isEnabled = true;
    status.scope = self->journal_.activeScope;
    status.pendingCount = pending;
    status.unreadable = self->journal_.unreadableCounts(*status.scope);
    co_return status;
}

Task<NoteSyncStatus> NoteSyncEngine::statusOnStrand(Self self) {
    co_await switchTo(self->strand_);
    co_await loadJournal(self);
    const JournalChange held = co_await beginJournalChange(self);
    co_return co_await currentStatus(self);
}

Task<NoteSyncStatus> NoteSyncEngine::enableOnStrand(Self self, bool claim) {
    co_await switchTo(self->strand_);
    co_await loadJournal(self);
    const std::string scope = co_await self->backend_->accountScope();
    // A machine without the account's note key says so here rather than make a second key.
    co_await self->backend_->checkKey();
    const JournalChange held = co_await beginJournalChange(self);
    const std::vector<Note> notes = co_await notesOrEmpty(self);
    self->journal_.activate(scope, notes, claim);
    // Written whether or not a journal was ever loaded; the file store keeps an unreadable
    // file aside rather than overwrite it.
    NoteSyncJournal snapshot = self->journal_;
    co_await self->journalStore_->save(std::move(snapshot));
    self->journal_.markSaved();
    self->loaded_ = true;
    self->needsFlush_ = false;
    self->lastFailure_.reset();
    co_return co_await currentStatus(self);
}

Task<void> NoteSyncEngine::disableOnStrand(Self self) {
    co_await switchTo(self->strand_);
    co_await loadJournal(self);
    const JournalChange held = co_await beginJournalChange(self);
    self->journal_.deactivate();
    co_await applySaveRule(self);
}

Task<void> NoteSyncEngine::recordOnStrand(Self self, Uuid id, std::optional<Note> note,
                                          std::optional<Note> previous, StoreOperation operation) {
    co_await switchTo(self->strand_);
    co_await loadJournal(self);
    // The entry and the store write under one hold: another process's run never finds the
    // entry without the write it stands for.
    const JournalChange held = co_await beginJournalChange(self);
    auto entryOf = [&self](Uuid noteID) -> std::optional<NoteSyncJournal::Mutation> {
        const auto it = self->journal_.mutations.find(noteID);
        if (it == self->journal_.mutations.end()) {
            return std::nullopt;
        }
        return it->second;
    };
    const auto before = entryOf(id);
    if (note) {
        self->journal_.recordChange(*note, previous);
    } else {
        self->journal_.recordDeletion(id);
    }
    const auto after = entryOf(id);
    co_await applySaveRule(self);

    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // Undo only this call's own change, and only while nothing replaced it meanwhile.
    if (before != after && entryOf(id) == after) {
        self->journal_.restoreMutation(id, before);
    }
    co_await applySaveRule(self);
    std::rethrow_exception(failure);
}

} // namespace orlune
