#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Services/DictationStore.hpp"
#include "OrluneData/Sqlite/SqliteDatabase.hpp"

#include <memory>

namespace orlune {

// The library in SQLite. Operations run one at a time on the store's own strand, each in a
// transaction of its own: a changing operation is committed when it returns. One that throws
// (SqliteError, unchanged) writes nothing; when the database as a whole failed (a full disk, a
// lock held elsewhere, a read-only file) its change stays pending in the store: every read
// sees it, and the next save that succeeds, whichever operation makes it (or
// writePendingChanges), writes it with its own (PendingStoreChanges). A change refused for
// itself (a constraint) is dropped, or it would fail every later save. Pending changes live
// as long as the store. Ids are the tables' primary keys and every
// save is an upsert, so a kind never holds two rows with one id. Snippets come back with their
// shortcut normalised. Callers may await from any executor.
class SqliteDictationStore final : public DictationStore {
public:
    // Takes the connection (opened by DictationModelContainer) and runs every operation on a
    // strand over `executor`, which must outlive the store and its pending operations. Pass a
    // thread pool to keep the caller's thread free while SQLite works. Cannot fail.
    SqliteDictationStore(SqliteDatabase database, Executor& executor);
    ~SqliteDictationStore() override;

    // The store on the Application Support database; throws what
    // DictationModelContainer::makePersistent throws.
    static std::shared_ptr<SqliteDictationStore> makePersistent(bool cloudSync, Executor& executor);
    // A store on a new in-memory database; it starts empty and its contents die with it.
    static std::shared_ptr<SqliteDictationStore> makeInMemory(Executor& executor);

    Task<void> saveDictation(Dictation dictation) override;
    Task<std::vector<Dictation>> allDictations() override;
    Task<std::optional<Dictation>> dictation(Uuid id) override;
    Task<void> deleteDictation(Uuid id) override;

    Task<void> upsertSnippet(Snippet snippet) override;
    Task<std::vector<Snippet>> allSnippets() override;
    Task<void> deleteSnippet(Uuid id) override;

    Task<void> upsertWord(CustomWord word) override;
    Task<std::vector<CustomWord>> allWords() override;
    Task<void> deleteWord(Uuid id) override;

    Task<void> upsertNote(Note note) override;
    Task<std::vector<Note>> allNotes() override;
    Task<std::optional<Note>> note(Uuid id) override;
    Task<void> deleteNote(Uuid id) override;
    // All of them in one transaction: all stored, or none.
    Task<void> writeNotes(std::vector<NoteWrite> writes) override;
    bool writesNotesTogether() const override { return true; }

    Task<void> upsertFolder(Folder folder) override;
    Task<std::vector<Folder>> allFolders() override;
    // Unfiles the folder's dictations and notes and deletes it in one transaction: all of it is
    // stored, or none. A folder id that is not stored changes nothing.
    Task<void> deleteFolder(Uuid id) override;

    std::size_t pendingChangeCount() const override;
    Task<void> writePendingChanges() override;

private:
    struct State;
    // Shared with running operations, so the connection outlives a store released mid-call.
    std::shared_ptr<State> state_;
};

} // namespace orlune
