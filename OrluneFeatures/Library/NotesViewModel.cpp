/*
 * Reads, writes, deletes and restores notes in the store and keeps the in-memory list in step with
 * it. Public changes are queued on core_ as static coroutine steps that own the model through
 * self, so it lives until they end. Steps work from the note as stored at their turn, because the
 * caller's copy may be out of date by then. Outcomes come back through shared pointers, and a step
 * that wrote then either patches the list through settle() or reloads it. A deleted note stays
 * available for undo, and its recording file is removed only once that undo record is given up.
 */
#include "OrluneFeatures/Library/NotesViewModel.hpp"

#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Library/LibrarySorting.hpp"
#include "OrluneFeatures/Library/RecordLookup.hpp"

#include <algorithm>
#include <utility>

namespace orlune {

namespace {

constexpr std::string_view kSaveLabel = "upsert note";
constexpr std::string_view kDeleteLabel = "deleteNote";

// Asked of the listed note before a title is generated, again at the write's turn, and last of the
// stored note, so a title typed meanwhile wins.
bool needsTitle(const Note& note) {
    return text::isBlank(note.title) && !text::isBlank(note.body);
}

// The draft laid over the note as stored (or the draft alone for a note not stored yet).
Note merged(const std::optional<Note>& stored, const NotesViewModel::Draft& draft, Date now) {
    Note out = draft.note;
    if (stored) {
        // Starting from the stored note keeps what the list changed meanwhile: if the draft was
        // opened unpinned and the note has been pinned since, the result is pinned with the
        // draft's body.
        out = *stored;
        out.body = draft.note.body;
        if (draft.titleEdited) {
            out.title = draft.note.title;
        }
        // Without a take, the draft's recording may be an old copy, so the stored recording and
        // raw body stand.
        if (draft.takeAppended) {
            out.rawBody = draft.note.rawBody;
            out.audio = draft.note.audio;
        }
    }
    out.updatedAt = now;
    return out;
}

// Fills stored only after the write returned. It stays empty when the note is gone or the write
// threw, and settle() gets that result along with the success flag.
Task<void> resave(std::shared_ptr<DictationStore> store, Uuid id, std::function<void(Note&)> change,
                  std::shared_ptr<std::optional<Note>> stored) {
    std::optional<Note> current = co_await store->note(id);
    if (!current) {
        // Deleted since the caller saw it: nothing to change, nothing to bring back.
        co_return;
    }
    change(*current);
    co_await store->upsertNote(*current);
    *stored = std::move(current);
}

// Hands back the stored note even when it already had a title and nothing was written, so the list
// still catches up with the store.
Task<void> titleIfUntitled(std::shared_ptr<DictationStore> store, Uuid id, std::string title,
                           std::shared_ptr<std::optional<Note>> stored) {
    std::optional<Note> current = co_await store->note(id);
    if (current && needsTitle(*current)) {
        current->title = std::move(title);
        co_await store->upsertNote(*current);
    }
    *stored = std::move(current);
}

} // namespace

NotesViewModel::NotesViewModel(std::shared_ptr<DictationStore> store,
                               std::shared_ptr<AudioFileStoring> audioStore,
                               std::shared_ptr<const DateProviding> clock, Executor& main)
    : store_(std::move(store))
    , audioStore_(std::move(audioStore))
    , clock_(std::move(clock))
    , defaultFolderID_([] { return std::optional<Uuid>(); })
    , core_(observation_, {Property::notes, "Notes", "allNotes"}, main) {}

void NotesViewModel::setSearchText(std::string text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = std::move(text);
    observation_.notify(Property::searchText);
}

void NotesViewModel::setDefaultFolderID(FolderProvider provider) {
    defaultFolderID_ = std::move(provider);
    observation_.notify(Property::defaultFolderID);
}

Task<void> NotesViewModel::enqueue(Task<void> operation) {
    return queued(core_.enqueue(shared_from_this(), std::move(operation)));
}

// Not queued itself, so a step can await it as its last action instead of waiting for a later turn
// in the queue it occupies.
Task<void> NotesViewModel::load() {
    return loadStep(shared_from_this());
}

Task<void> NotesViewModel::loadStep(std::shared_ptr<NotesViewModel> self) {
    Task<std::vector<Note>> fetch = self->store_->allNotes();
    co_await self->core_.load(std::move(fetch));
}

std::vector<Note> NotesViewModel::visibleNotes(const LibraryFolderFilter& filter,
                                               std::string_view query) const {
    return LibrarySorting::visibleItems(notes(), filter, query);
}

// Only builds the note; it reaches the store with the first save. One clock reading serves both
// dates, so they start out equal.
Note NotesViewModel::newNote(std::string title) const {
    const Date now = clock_->now();
    Note note;
    note.id = Uuid::random();
    note.title = std::move(title);
    note.createdAt = now;
    note.updatedAt = now;
    // Checked before the call, so an empty provider simply means no folder.
    note.folderID = defaultFolderID_ ? defaultFolderID_() : std::nullopt;
    return note;
}

Task<bool> NotesViewModel::performSave(Task<void> operation) {
    return core_.perform(std::string(kSaveLabel), std::string(saveFailureMessage),
                         std::move(operation));
}

// perform() takes a task without a result, so the note read goes out through the shared pointer.
Task<void> NotesViewModel::fetchInto(std::shared_ptr<DictationStore> store, Uuid id,
                                     std::shared_ptr<std::optional<Note>> into) {
    *into = co_await store->note(id);
}

// The two layers differ: an outer nullopt means the read failed, an inner one means the read
// worked and no such note is stored. Callers must stop on the first and may create the note on the
// second.
Task<std::optional<std::optional<Note>>> NotesViewModel::storedNote(Uuid id) {
    auto into = std::make_shared<std::optional<Note>>();
    Task<bool> fetch = performSave(fetchInto(store_, id, into));
    const bool ok = co_await std::move(fetch);
    if (!ok) {
        co_return std::nullopt;
    }
    co_return std::move(*into);
}

Task<void> NotesViewModel::settle(bool written, const Uuid& id, std::optional<Note> stored) {
    // One record changed and none of the fields the list is ordered by: the list takes it in
    // place. A failed write, or a note the list does not hold, reloads.
    if (written && core_.updateInList(id, std::move(stored))) {
        return completed();
    }
    return load();
}

void NotesViewModel::removeFile(const std::optional<RecordedAudio>& recording) {
    if (recording && audioStore_) {
        audioStore_->delete_(*recording);
    }
}

// Ends an undo record's claim on its recording: the file is removed and the hold on its name
// released. Does nothing when no record was dropped.
void NotesViewModel::releaseRecording(const std::optional<Note>& dropped) {
    if (dropped) {
        removeFile(dropped->audio);
        letGo(dropped->audio);
    }
}

// Releases the hold only and leaves the file in place, which is what undo needs when the note
// takes its recording back.
void NotesViewModel::letGo(const std::optional<RecordedAudio>& recording) {
    if (recording && heldRecordings_) {
        heldRecordings_->release(recording->filename);
    }
}

void NotesViewModel::setHeldRecordings(std::shared_ptr<HeldNoteRecordings> held) {
    heldRecordings_ = std::move(held);
}

Task<void> NotesViewModel::update(const Note& note, std::string title, std::string body) {
    // Title and body both overwrite the stored ones; with no take flagged, the stored recording
    // and raw body are kept.
    Draft draft{note, true, false, {}};
    draft.note.title = std::move(title);
    draft.note.body = std::move(body);
    return queued(core_.enqueue(shared_from_this(), saveStep(shared_from_this(), std::move(draft),
                                                             {}, std::make_shared<bool>(false))));
}

Task<bool> NotesViewModel::saveDraft(Draft draft, std::stop_token stillWanted) {
    const std::shared_ptr<NotesViewModel> self = shared_from_this();
    // Starts as false, so a save dropped at its turn or stopped by a failed read reports false
    // without setting anything.
    auto saved = std::make_shared<bool>(false);
    Handle<void> step =
        core_.enqueue(self, saveStep(self, std::move(draft), std::move(stillWanted), saved));
    return queuedResult(std::move(step), std::move(saved));
}

Task<void> NotesViewModel::saveStep(std::shared_ptr<NotesViewModel> self, Draft draft,
                                    std::stop_token stillWanted, std::shared_ptr<bool> saved) {
    // Checked once, at the start of the turn; a stop requested after this point does not interrupt
    // the save.
    if (stillWanted.stop_requested()) {
        // The editor was let go before this save's turn (its note left the list).
        co_return;
    }
    Task<std::optional<std::optional<Note>>> fetch = self->storedNote(draft.note.id);
    const std::optional<std::optional<Note>> stored = co_await std::move(fetch);
    // A failed read ends the save. Going on as if the note were new would write the draft whole
    // and overwrite the stored pin and folder.
    if (!stored) {
        co_return;
    }
    const std::optional<Note>& current = *stored;
    const Note note = merged(current, draft, self->clock_->now());
    if (!note.hasContent()) {
        // Saved blank: a deletion like any other, undoable, recording kept with the record. A
        // note that was never stored has nothing to delete.
        if (current) {
            // Removes the note as stored, not the blank merged one, so undo brings back the last
            // saved text.
            Task<bool> removal = removeStored(self, *current);
            *saved = co_await std::move(removal);
        } else {
            *saved = true;
        }
        co_await self->load();
        co_return;
    }
    Task<bool> write = self->performSave(self->store_->upsertNote(note));
    *saved = co_await std::move(write);
    // Files go only after the write succeeded; until then the stored note may still name one of
    // them.
    if (*saved) {
        for (const RecordedAudio& replaced : draft.replacedRecordings) {
            // A recording the written note still uses is spared: with [a, b] replaced and b on the
            // note, only a is removed.
            if (!(note.audio && note.audio->filename == replaced.filename)) {
                self->removeFile(replaced);
            }
        }
    }
    co_await self->load();
}

Task<Note> NotesViewModel::appendDictation(std::string text, const Note& note,
                                           std::optional<RecordedAudio> recording,
                                           std::optional<std::string> rawText) {
    const std::shared_ptr<NotesViewModel> self = shared_from_this();
    // Starts as the caller's note, which is what comes back unchanged when the stored note cannot
    // be read.
    auto result = std::make_shared<Note>(note);
    Handle<void> step =
        core_.enqueue(self, appendStep(self, std::move(text), note, std::move(recording),
                                       std::move(rawText), result));
    return queuedResult(std::move(step), std::move(result));
}

Task<void> NotesViewModel::appendStep(std::shared_ptr<NotesViewModel> self, std::string text,
                                      Note note, std::optional<RecordedAudio> recording,
                                      std::optional<std::string> rawText,
                                      std::shared_ptr<Note> result) {
    Task<std::optional<std::optional<Note>>> fetch = self->storedNote(note.id);
    const std::optional<std::optional<Note>> stored = co_await std::move(fetch);
    if (!stored) {
        co_return;
    }
    // Appended to the note as stored, so edits saved before the append are kept.
    const Note base = stored->value_or(note);
    Note appended = base.appending(text, rawText, self->clock_->now());
    std::optional<RecordedAudio> replaced;
    if (recording) {
        if (base.audio && base.audio->filename != recording->filename) {
            replaced = base.audio;
        }
        appended.audio = recording;
    }
    // Nothing is written in this case: the take's file is removed and the returned note names no
    // recording.
    if (!appended.hasContent()) {
        self->removeFile(recording);
        appended.audio.reset();
        *result = std::move(appended);
        co_return;
    }
    Task<bool> write = self->performSave(self->store_->upsertNote(appended));
    const bool ok = co_await std::move(write);
    // After a failed write the old file stays, since the stored note still refers to it. The
    // caller gets the appended note either way, so the dictated text is not lost.
    if (ok) {
        self->removeFile(replaced);
    }
    *result = std::move(appended);
    co_await self->load();
}

Task<bool> NotesViewModel::saveAsNote(std::string text) {
    return saveAsNoteRun(shared_from_this(), std::move(text));
}

Task<bool> NotesViewModel::saveAsNoteRun(std::shared_ptr<NotesViewModel> self, std::string text) {
    std::string body = text::trimmed(text);
    if (body.empty()) {
        co_return false;
    }
    // The empty title leaves the note open to autoTitle(), which only fills in blank ones.
    const Note note = self->newNote("");
    Task<void> save = self->update(note, "", std::move(body));
    // Waits for the write and the reload after it, so the lookup below sees the new list.
    co_await std::move(save);
    const bool listed = findRecord(self->notes(), note.id).has_value();
    co_return !self->lastErrorMessage() && listed;
}

// Runs inside the step of its caller and is not queued again. The recording is held before the
// record is moved into core_. Whatever older record comes back from there gives up its file: if
// deleting B pushes out A, A's recording goes while B's stays for undo.
Task<bool> NotesViewModel::removeStored(std::shared_ptr<NotesViewModel> self, Note stored) {
    Task<bool> removal =
        self->core_.perform(std::string(kDeleteLabel), std::string(deleteFailureMessage),
                            self->store_->deleteNote(stored.id));
    const bool ok = co_await std::move(removal);
    if (ok) {
        if (stored.audio && self->heldRecordings_) {
            self->heldRecordings_->hold(stored.audio->filename);
        }
        self->releaseRecording(self->core_.recordDeletion(std::move(stored)));
    }
    co_return ok;
}

Task<void> NotesViewModel::delete_(const Note& note) {
    const std::shared_ptr<NotesViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, deleteStep(self, note.id)));
}

// A note already missing counts as gone, so its entry can still leave the list. If the read or the
// removal failed, settle() reloads instead.
Task<void> NotesViewModel::deleteStep(std::shared_ptr<NotesViewModel> self, Uuid id) {
    auto into = std::make_shared<std::optional<Note>>();
    Task<bool> fetch =
        self->core_.perform(std::string(kDeleteLabel), std::string(deleteFailureMessage),
                            fetchInto(self->store_, id, into));
    bool gone = co_await std::move(fetch);
    if (gone) {
        // The undo record is the note as stored, with every change made since the caller
        // read it; a note that is no longer stored has nothing to delete.
        if (*into) {
            Task<bool> removal = removeStored(self, std::move(**into));
            gone = co_await std::move(removal);
        }
    }
    co_await self->settle(gone, id, std::nullopt);
}

Task<void> NotesViewModel::undoDelete() {
    const std::shared_ptr<NotesViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, undoStep(self)));
}

Task<void> NotesViewModel::undoStep(std::shared_ptr<NotesViewModel> self) {
    // Taken at this step's turn, so a deletion queued earlier has already run and is the one
    // undone. The key lets a failed write put the record back for another try.
    std::optional<std::pair<Note, DeletionKey>> taken = self->core_.takeLastDeleted();
    if (!taken) {
        co_return;
    }
    Task<bool> write = self->performSave(self->store_->upsertNote(taken->first));
    const bool ok = co_await std::move(write);
    if (ok) {
        // The note holds its recording again.
        self->letGo(taken->first.audio);
    } else if (!self->core_.restoreLastDeleted(taken->first, taken->second)) {
        // A newer deletion took the place: this note is gone for good, and so is its file.
        self->removeFile(taken->first.audio);
        self->letGo(taken->first.audio);
    }
    co_await self->load();
}

// Acts at once, outside the queue. The record that core_ gives up for this key can no longer be
// undone, so its recording goes too.
void NotesViewModel::clearLastDeleted(DeletionKey key) {
    releaseRecording(core_.clearLastDeleted(key));
}

Task<void> NotesViewModel::togglePin(const Note& note) {
    // Flips the stored value, not the caller's: two toggles made from the same unpinned copy go to
    // pinned and back to unpinned.
    return edit(note.id, [](Note& n) { n.pinned = !n.pinned; });
}

Task<void> NotesViewModel::move(const Note& note, std::optional<Uuid> folderID) {
    return edit(note.id, [folderID](Note& n) { n.folderID = folderID; });
}

Task<void> NotesViewModel::rename(const Note& note, std::string title) {
    // A blank title becomes empty, which lets autoTitle() name the note again if it has a body.
    std::string trimmed = text::trimmed(title);
    return edit(note.id, [trimmed](Note& n) { n.title = trimmed; });
}

// Shared path for pin, folder and title changes. Only the id is kept from the caller's note, and
// updatedAt stays as stored, unlike in a draft save.
Task<void> NotesViewModel::edit(const Uuid& id, Change change) {
    const std::shared_ptr<NotesViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, editStep(self, id, std::move(change))));
}

Task<void> NotesViewModel::editStep(std::shared_ptr<NotesViewModel> self, Uuid id, Change change) {
    auto stored = std::make_shared<std::optional<Note>>();
    Task<bool> write = self->performSave(resave(self->store_, id, std::move(change), stored));
    const bool ok = co_await std::move(write);
    co_await self->settle(ok, id, std::move(*stored));
}

Task<void> NotesViewModel::autoTitle(Uuid id, TitleGenerator generator) {
    return autoTitleRun(shared_from_this(), id, std::move(generator));
}

Task<void> NotesViewModel::autoTitleRun(std::shared_ptr<NotesViewModel> self, Uuid id,
                                        TitleGenerator generator) {
    // A copy held in this coroutine, so the body given to the generator stays valid if the list
    // changes during the wait.
    const std::optional<Note> listed = findRecord(self->notes(), id);
    if (!listed || !needsTitle(*listed) || !generator) {
        co_return;
    }
    std::string suggested;
    // The generator runs before anything is queued, so a slow one does not hold up saves. If it
    // throws, the note just stays untitled and no error is shown.
    try {
        suggested = co_await generator(listed->body);
    } catch (...) {
        co_return;
    }
    std::string title = text::trimmed(suggested);
    if (title.empty()) {
        co_return;
    }
    Handle<void> step = self->core_.enqueue(self, autoTitleStep(self, id, std::move(title)));
    co_await step;
}

Task<void> NotesViewModel::autoTitleStep(std::shared_ptr<NotesViewModel> self, Uuid id,
                                         std::string title) {
    // Checked again because the note may have been titled or deleted while the generator ran or
    // this step waited for its turn.
    const std::optional<Note> listed = findRecord(self->notes(), id);
    if (!listed || !needsTitle(*listed)) {
        co_return;
    }
    auto stored = std::make_shared<std::optional<Note>>();
    Task<bool> write =
        self->performSave(titleIfUntitled(self->store_, id, std::move(title), stored));
    const bool ok = co_await std::move(write);
    co_await self->settle(ok, id, std::move(*stored));
}

} // namespace orlune
