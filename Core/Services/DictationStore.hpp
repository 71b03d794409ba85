#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/Folder.hpp"
#include "Core/Records/Note.hpp"
#include "Core/Records/Snippet.hpp"

#include <optional>
#include <vector>

namespace orlune {

// The library of dictations, snippets, custom words, notes and folders. Implementations run one
// operation at a time; every operation may be awaited from any task and throws the underlying
// storage error on failure.
//
// A save stores the record under its id, replacing any record with that id as a whole (no merge,
// no date stamping, no validation). Deleting an id that is not stored does nothing. Deleting a
// folder also unfiles every dictation and note in it. The store never touches audio files.
class DictationStore {
public:
    virtual ~DictationStore() = default;

    virtual Task<void> saveDictation(Dictation dictation) = 0;
    // Newest createdAt first.
    virtual Task<std::vector<Dictation>> allDictations() = 0;
    // The stored dictation with `id`, or none. The default looks it up in allDictations();
    // a store that can read one record alone answers without the whole list.
    virtual Task<std::optional<Dictation>> dictation(Uuid id);
    virtual Task<void> deleteDictation(Uuid id) = 0;

    virtual Task<void> upsertSnippet(Snippet snippet) = 0;
    // Shortcut ascending in plain (code-point) order.
    virtual Task<std::vector<Snippet>> allSnippets() = 0;
    virtual Task<void> deleteSnippet(Uuid id) = 0;

    virtual Task<void> upsertWord(CustomWord word) = 0;
    // Term ascending by localized case-insensitive comparison.
    virtual Task<std::vector<CustomWord>> allWords() = 0;
    virtual Task<void> deleteWord(Uuid id) = 0;

    virtual Task<void> upsertNote(Note note) = 0;
    // Newest updatedAt first.
    virtual Task<std::vector<Note>> allNotes() = 0;
    // The stored note with `id`, or none; the default looks it up in allNotes().
    virtual Task<std::optional<Note>> note(Uuid id);
    virtual Task<void> deleteNote(Uuid id) = 0;
    // One write of a batch: `note` saved, or, without one, the note `id` deleted.
    struct NoteWrite {
        Uuid id;
        std::optional<Note> note;
    };
    // The writes in order. A store that can makes them one transaction (all stored, or none);
    // the default makes them one at a time.
    virtual Task<void> writeNotes(std::vector<NoteWrite> writes);
    // True when writeNotes is one transaction that no other operation of the store runs inside.
    virtual bool writesNotesTogether() const { return false; }

    virtual Task<void> upsertFolder(Folder folder) = 0;
    // sortIndex ascending, ties by createdAt ascending.
    virtual Task<std::vector<Folder>> allFolders() = 0;
    // Removes the folder and clears folderID on every dictation and note filed in it.
    virtual Task<void> deleteFolder(Uuid id) = 0;

    // A store may keep the change of a write that failed pending, seen by its reads and
    // written by its next save that succeeds: how many changes wait so (0 for a store that
    // keeps none, the default). Any thread.
    virtual std::size_t pendingChangeCount() const { return 0; }
    // Writes what waits now, without a change of its own; throws the storage error when it
    // still cannot (it then keeps waiting). Does nothing by default.
    virtual Task<void> writePendingChanges();
};

} // namespace orlune
