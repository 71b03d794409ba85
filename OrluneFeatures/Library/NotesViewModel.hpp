#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/LibraryFolderFilter.hpp"
#include "Core/Records/Note.hpp"
#include "Core/Records/RecordedAudio.hpp"
#include "Core/Services/AudioFileStoring.hpp"
#include "Core/Services/DateProviding.hpp"
#include "Core/Services/DictationStore.hpp"
#include "OrluneFeatures/Library/HeldNoteRecordings.hpp"
#include "OrluneFeatures/Library/ListModelCore.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The notes library: the notes as the store returns them, the search text, and every write to
// notes (saving an edited note, appending a dictated take, pin, folder, title, automatic title,
// delete and one undo).
//
// Every write, the editor's saves and appends included, goes through the model's one chain in
// call order. A write re-reads its note from the store at its turn and changes only what it is
// about; a pin, folder, title or delete then puts what the store holds for that note into the
// list in place, every other write (which moves the note in the list's order) reloads it. So an
// append never drops an edit and a pin or folder set in the list survives an editor's save. A note
// saved blank (title and body empty after trimming) is deleted like any other deletion: it is kept
// for undo, and its recording file stays until that undo record is dropped (a newer deletion,
// clearLastDeleted); an undo brings the note back with its recording. Failures are logged (category
// "Notes") and leave "Couldn’t save note" or "Couldn’t delete note" in lastErrorMessage until the
// next successful write.
//
// Main thread only; make it with std::make_shared.
class NotesViewModel : public std::enable_shared_from_this<NotesViewModel> {
public:
    enum class Property {
        notes,
        searchText,
        lastErrorMessage,
        lastDeleted,
        defaultFolderID,
        pendingWork
    };

    using FolderProvider = std::function<std::optional<Uuid>()>;
    // Suggests a title for a text; never fails (an empty answer means none).
    using TitleGenerator = std::function<Task<std::string>(std::string)>;

    static constexpr std::string_view saveFailureMessage = "Couldn\u2019t save note";
    static constexpr std::string_view deleteFailureMessage = "Couldn\u2019t delete note";

    // What the editor of an open note saves.
    struct Draft {
        // The editor's copy: its body is always written.
        Note note;
        // The title was edited in the editor and is written; otherwise the stored title stays
        // (a rename or an automatic title made meanwhile is kept).
        bool titleEdited = false;
        // Dictated takes were appended in the editor: its raw body and recording are written;
        // otherwise the stored ones stay.
        bool takeAppended = false;
        // Recordings the copy no longer uses; their files are removed once it is saved.
        std::vector<RecordedAudio> replacedRecordings;
    };

    // `audioStore` may be null: then no recording file is ever removed. Nothing is fetched.
    NotesViewModel(std::shared_ptr<DictationStore> store,
                   std::shared_ptr<AudioFileStoring> audioStore,
                   std::shared_ptr<const DateProviding> clock, Executor& main = Executor::main());
    NotesViewModel(const NotesViewModel&) = delete;
    NotesViewModel& operator=(const NotesViewModel&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // Every note, in the store's order.
    const std::vector<Note>& notes() const { return core_.list(); }
    const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string text);
    const std::optional<std::string>& lastErrorMessage() const { return core_.lastErrorMessage(); }
    // The note of the last successful deletion, as stored then, with its recording.
    const std::optional<Note>& lastDeleted() const { return core_.lastDeleted(); }
    std::optional<DeletionKey> lastDeletedKey() const { return core_.lastDeletedKey(); }
    const std::optional<Handle<void>>& pendingWork() const { return core_.pendingWork(); }
    const FolderProvider& defaultFolderID() const { return defaultFolderID_; }
    void setDefaultFolderID(FolderProvider provider);
    // Where the recordings a deletion keeps for its undo are named, so that a later start can
    // remove them once the undo is gone with this process; none by default (nothing named).
    void setHeldRecordings(std::shared_ptr<HeldNoteRecordings> held);
    const DateProviding& clock() const { return *clock_; }

    Task<void> enqueue(Task<void> operation);
    // Fetches the list now, outside the chain.
    Task<void> load();

    // The notes of `filter` whose display title or body contains `query`, in display order.
    std::vector<Note> visibleNotes(const LibraryFolderFilter& filter, std::string_view query) const;

    // An unsaved note: a fresh id, the title, an empty body, both dates now, the default
    // folder, not pinned.
    Note newNote(std::string title) const;

    // Saves `note` with the given title and body (kept as given) and a new updatedAt; a note
    // not stored yet is inserted. A note saved blank is deleted (see the class comment).
    Task<void> update(const Note& note, std::string title, std::string body);
    // The editor's save: the draft merged onto the stored note (see Draft). Dropped without
    // any store work when `stillWanted` has been stopped by the time its turn comes. Yields
    // whether the note was saved (or, saved blank, deleted).
    Task<bool> saveDraft(Draft draft, std::stop_token stillWanted = {});
    // Appends a dictated take to the stored note (or to `note` when it is not stored yet):
    // the trimmed text after a blank line, the raw text alike, and `recording` in place of the
    // note's own, whose file goes once the save succeeded. Yields the resulting note. A result
    // without content is not saved and the take's file is removed.
    Task<Note> appendDictation(std::string text, const Note& note,
                               std::optional<RecordedAudio> recording,
                               std::optional<std::string> rawText);
    // Stores a reshaped text as a new note. False for a blank text or when the save failed.
    Task<bool> saveAsNote(std::string text);

    // Deletes the note; only a delete that succeeded is kept for undo. Its recording file stays
    // until the undo record is dropped.
    Task<void> delete_(const Note& note);
    // Saves the undo record back, recording included. A failed save keeps the record.
    Task<void> undoDelete();
    // Forgets the undo record at once when it is the one of deletion `key`, and removes its
    // recording file.
    void clearLastDeleted(DeletionKey key);

    // Each changes one field of the stored note; updatedAt is left alone.
    Task<void> togglePin(const Note& note);
    Task<void> move(const Note& note, std::optional<Uuid> folderID);
    // The title trimmed; a blank one is stored empty.
    Task<void> rename(const Note& note, std::string title);
    // Titles the note `id` when its title is blank and its body is not: awaits `generator`
    // outside the chain, then saves the trimmed answer at its turn when the stored note still
    // needs it and the answer is not blank.
    Task<void> autoTitle(Uuid id, TitleGenerator generator);

private:
    using Core = ListModelCore<Note, Note, Property>;
    using Change = std::function<void(Note&)>;

    Task<void> edit(const Uuid& id, Change change);
    void releaseRecording(const std::optional<Note>& dropped);
    // The recording no longer waits for an undo.
    void letGo(const std::optional<RecordedAudio>& recording);
    void removeFile(const std::optional<RecordedAudio>& recording);
    Task<bool> performSave(Task<void> operation);
    // The stored note with `id` (or none); none at all when the read failed (logged, and the
    // save failure sentence set).
    Task<std::optional<std::optional<Note>>> storedNote(Uuid id);
    // Brings the list in line with one written note: `stored` is what the store holds for `id`
    // now (none: it is gone).
    Task<void> settle(bool written, const Uuid& id, std::optional<Note> stored);

    static Task<void> loadStep(std::shared_ptr<NotesViewModel> self);
    static Task<void> saveStep(std::shared_ptr<NotesViewModel> self, Draft draft,
                               std::stop_token stillWanted, std::shared_ptr<bool> saved);
    static Task<void> appendStep(std::shared_ptr<NotesViewModel> self, std::string text, Note note,
                                 std::optional<RecordedAudio> recording,
                                 std::optional<std::string> rawText, std::shared_ptr<Note> result);
    static Task<bool> removeStored(std::shared_ptr<NotesViewModel> self, Note stored);
    static Task<void> deleteStep(std::shared_ptr<NotesViewModel> self, Uuid id);
    static Task<void> undoStep(std::shared_ptr<NotesViewModel> self);
    static Task<void> editStep(std::shared_ptr<NotesViewModel> self, Uuid id, Change change);
    static Task<void> autoTitleRun(std::shared_ptr<NotesViewModel> self, Uuid id,
                                   TitleGenerator generator);
    static Task<void> autoTitleStep(std::shared_ptr<NotesViewModel> self, Uuid id,
                                    std::string title);
    static Task<bool> saveAsNoteRun(std::shared_ptr<NotesViewModel> self, std::string text);
    static Task<void> fetchInto(std::shared_ptr<DictationStore> store, Uuid id,
                                std::shared_ptr<std::optional<Note>> into);

    ObservationRegistrar<Property> observation_;
    std::shared_ptr<DictationStore> store_;
    std::shared_ptr<AudioFileStoring> audioStore_;
    std::shared_ptr<HeldNoteRecordings> heldRecordings_;
    std::shared_ptr<const DateProviding> clock_;
    std::string searchText_;
    FolderProvider defaultFolderID_;
    Core core_;
};

} // namespace orlune
