#include "OrluneData/Store/SqliteDictationStore.hpp"

#include "Core/Async/Strand.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "OrluneData/Sqlite/SqliteError.hpp"
#include "OrluneData/Sqlite/SqliteTransaction.hpp"
#include "OrluneData/Store/CustomWordEntity.hpp"
#include "OrluneData/Store/DictationEntity.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/FolderEntity.hpp"
#include "OrluneData/Store/LibraryOrder.hpp"
#include "OrluneData/Store/NoteEntity.hpp"
#include "OrluneData/Store/PendingStoreChanges.hpp"
#include "OrluneData/Store/SnippetEntity.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

namespace orlune {

struct SqliteDictationStore::State {
    State(SqliteDatabase database, Executor& executor)
        : db(std::move(database))
        , strand(executor) {}

    SqliteDatabase db;
    Strand strand;
    // What failed saves left to write; touched on the strand only.
    PendingStoreChanges pending;
    // How many, for any thread.
    std::atomic<std::size_t> pendingCount{0};
};

namespace {

// Moves to the store's strand and runs `work` there in one go. Nothing in `work` suspends, so
// no two operations of one store ever interleave. The awaiter resumes on its own executor.
template <class State, class Work>
auto onStrand(std::shared_ptr<State> state, Work work) -> Task<decltype(work(state->db))> {
    co_await switchTo(state->strand);
    co_return work(state->db);
}

// The statements alone, for a transaction that holds several.
template <class Entity>
void upsertRow(SqliteDatabase& db, const Entity& entity) {
    static const std::string sql = EntityColumns::upsertSql(Entity::kTable, Entity::kColumns);
    SqliteStatement statement = db.prepare(sql);
    entity.bind(statement);
    statement.run();
}

template <class Entity>
void removeRow(SqliteDatabase& db, const Uuid& id) {
    static const std::string sql = "DELETE FROM " + std::string(Entity::kTable) + " WHERE id = ?1";
    SqliteStatement statement = db.prepare(sql);
    EntityColumns::bindUuid(statement, 1, id);
    statement.run();
}

template <class Entity, class Convert>
auto readAll(SqliteDatabase& db, Convert convert) {
    static const std::string sql = EntityColumns::selectSql(Entity::kTable, Entity::kColumns);
    std::vector<decltype(convert(Entity{}))> out;
    SqliteStatement statement = db.prepare(sql);
    while (statement.step()) {
        out.push_back(convert(Entity::read(statement)));
    }
    return out;
}

template <class Entity, class Convert>
auto readOne(SqliteDatabase& db, const Uuid& id, Convert convert)
    -> std::optional<decltype(convert(Entity{}))> {
    static const std::string sql =
        EntityColumns::selectSql(Entity::kTable, Entity::kColumns) + " WHERE id = ?1";
    SqliteStatement statement = db.prepare(sql);
    EntityColumns::bindUuid(statement, 1, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return convert(Entity::read(statement));
}

// A folder's deletion unfiles its dictations and notes; a folder id that is not stored
// changes nothing.
void removeFolderRows(SqliteDatabase& db, const Uuid& id) {
    SqliteStatement lookup = db.prepare("SELECT 1 FROM folders WHERE id = ?1 LIMIT 1");
    EntityColumns::bindUuid(lookup, 1, id);
    if (!lookup.step()) {
        return;
    }
    for (const char* sql : {"UPDATE dictations SET folderID = NULL WHERE folderID = ?1",
                            "UPDATE notes SET folderID = NULL WHERE folderID = ?1",
                            "DELETE FROM folders WHERE id = ?1"}) {
        SqliteStatement statement = db.prepare(sql);
        EntityColumns::bindUuid(statement, 1, id);
        statement.run();
    }
}

using Change = PendingStoreChanges::Change;
using Kind = Change::Kind;

// The statements of one change, inside the caller's transaction.
void write(SqliteDatabase& db, const Change& change) {
    if (change.record) {
        std::visit(
            [&db](const auto& record) {
                using R = std::decay_t<decltype(record)>;
                if constexpr (std::is_same_v<R, Dictation>) {
                    upsertRow(db, DictationEntity(record));
                } else if constexpr (std::is_same_v<R, Snippet>) {
                    upsertRow(db, SnippetEntity(record));
                } else if constexpr (std::is_same_v<R, CustomWord>) {
                    upsertRow(db, CustomWordEntity(record));
                } else if constexpr (std::is_same_v<R, Note>) {
                    upsertRow(db, NoteEntity(record));
                } else {
                    upsertRow(db, FolderEntity(record));
                }
            },
            *change.record);
        return;
    }
    switch (change.kind) {
    case Kind::dictation:
        removeRow<DictationEntity>(db, change.id);
        break;
    case Kind::snippet:
        removeRow<SnippetEntity>(db, change.id);
        break;
    case Kind::word:
        removeRow<CustomWordEntity>(db, change.id);
        break;
    case Kind::note:
        removeRow<NoteEntity>(db, change.id);
        break;
    case Kind::folder:
        removeFolderRows(db, change.id);
        break;
    }
}

// Failures of the database as a whole (a full disk, a lock another process holds, a file
// that cannot be written): the change waits for a save that succeeds. A failure of the change
// itself (a constraint, a refusal) is only thrown: kept, it would fail every later save too.
bool waitsForTheNextSave(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SqliteError& error) {
        switch (error.code()) {
        case SQLITE_FULL:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL:
        case SQLITE_NOMEM:
            return true;
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}

// One save of the store: what earlier failed saves left, then `changes`, in one transaction.
// On a failure of the database nothing is written and all of it stays pending for the next
// save; the error is thrown unchanged.
template <class State>
void save(State& state, std::vector<Change> changes) {
    try {
        SqliteTransaction transaction(state.db);
        for (const Change& change : state.pending.changes()) {
            write(state.db, change);
        }
        for (const Change& change : changes) {
            write(state.db, change);
        }
        transaction.commit();
    } catch (...) {
        if (waitsForTheNextSave(std::current_exception())) {
            state.pending.add(std::move(changes));
            state.pendingCount.store(state.pending.size());
        }
        throw;
    }
    state.pending.clear();
    state.pendingCount.store(0);
}

// A change of `record` as a read gives the record back (a snippet's shortcut normalised, …).
template <class Entity, class Record, class Convert>
Change stored(const Record& record, Convert convert) {
    return Change::saved(convert(Entity(record)));
}

} // namespace

SqliteDictationStore::SqliteDictationStore(SqliteDatabase database, Executor& executor)
    : state_(std::make_shared<State>(std::move(database), executor)) {}

SqliteDictationStore::~SqliteDictationStore() = default;

std::shared_ptr<SqliteDictationStore> SqliteDictationStore::makePersistent(bool cloudSync,
                                                                           Executor& executor) {
    return std::make_shared<SqliteDictationStore>(
        DictationModelContainer::makePersistent(cloudSync), executor);
}

std::shared_ptr<SqliteDictationStore> SqliteDictationStore::makeInMemory(Executor& executor) {
    return std::make_shared<SqliteDictationStore>(DictationModelContainer::makeInMemory(),
                                                  executor);
}

Task<void> SqliteDictationStore::saveDictation(Dictation dictation) {
    return onStrand(state_, [state = state_.get(),
                             change = stored<DictationEntity>(dictation, [](const auto& e) {
                                 return e.dictation();
                             })](SqliteDatabase&) { save(*state, {change}); });
}

Task<std::vector<Dictation>> SqliteDictationStore::allDictations() {
    return onStrand(state_, [state = state_.get()](SqliteDatabase& db) {
        auto out =
            readAll<DictationEntity>(db, [](const DictationEntity& e) { return e.dictation(); });
        state->pending.applyTo(out);
        LibraryOrder::sortDictations(out);
        return out;
    });
}

Task<std::optional<Dictation>> SqliteDictationStore::dictation(Uuid id) {
    return onStrand(state_, [id, state = state_.get()](SqliteDatabase& db) {
        std::optional<Dictation> found = readOne<DictationEntity>(
            db, id, [](const DictationEntity& e) { return e.dictation(); });
        state->pending.applyTo(id, found);
        return found;
    });
}

Task<void> SqliteDictationStore::deleteDictation(Uuid id) {
    return onStrand(state_, [id, state = state_.get()](SqliteDatabase&) {
        save(*state, {Change::deleted(Kind::dictation, id)});
    });
}

Task<void> SqliteDictationStore::upsertSnippet(Snippet snippet) {
    return onStrand(
        state_, [state = state_.get(), change = stored<SnippetEntity>(snippet, [](const auto& e) {
                                           return e.snippet();
                                       })](SqliteDatabase&) { save(*state, {change}); });
}

Task<std::vector<Snippet>> SqliteDictationStore::allSnippets() {
    return onStrand(state_, [state = state_.get()](SqliteDatabase& db) {
        auto out = readAll<SnippetEntity>(db, [](const SnippetEntity& e) { return e.snippet(); });
        state->pending.applyTo(out);
        LibraryOrder::sortSnippets(out);
        return out;
    });
}

Task<void> SqliteDictationStore::deleteSnippet(Uuid id) {
    return onStrand(state_, [id, state = state_.get()](SqliteDatabase&) {
        save(*state, {Change::deleted(Kind::snippet, id)});
    });
}

Task<void> SqliteDictationStore::upsertWord(CustomWord word) {
    return onStrand(
        state_, [state = state_.get(), change = stored<CustomWordEntity>(word, [](const auto& e) {
                                           return e.customWord();
                                       })](SqliteDatabase&) { save(*state, {change}); });
}

Task<std::vector<CustomWord>> SqliteDictationStore::allWords() {
    return onStrand(state_, [state = state_.get()](SqliteDatabase& db) {
        auto out =
            readAll<CustomWordEntity>(db, [](const CustomWordEntity& e) { return e.customWord(); });
        state->pending.applyTo(out);
        LibraryOrder::sortWords(out);
        return out;
    });
}

Task<void> SqliteDictationStore::deleteWord(Uuid id) {
    return onStrand(state_, [id, state = state_.get()](SqliteDatabase&) {
        save(*state, {Change::deleted(Kind::word, id)});
    });
}

Task<void> SqliteDictationStore::upsertNote(Note note) {
    return onStrand(state_,
                    [state = state_.get(), change = stored<NoteEntity>(note, [](const auto& e) {
                                               return e.note();
                                           })](SqliteDatabase&) { save(*state, {change}); });
}

Task<std::vector<Note>> SqliteDictationStore::allNotes() {
    return onStrand(state_, [state = state_.get()](SqliteDatabase& db) {
        auto out = readAll<NoteEntity>(db, [](const NoteEntity& e) { return e.note(); });
        state->pending.applyTo(out);
        LibraryOrder::sortNotes(out);
        return out;
    });
}

Task<std::optional<Note>> SqliteDictationStore::note(Uuid id) {
    return onStrand(state_, [id, state = state_.get()](SqliteDatabase& db) {
        std::optional<Note> found =
            readOne<NoteEntity>(db, id, [](const NoteEntity& e) { return e.note(); });
        state->pending.applyTo(id, found);
        return found;
    });
}

Task<void> SqliteDictationStore::deleteNote(Uuid id) {
    return onStrand(state_, [id, state = state_.get()](SqliteDatabase&) {
        save(*state, {Change::deleted(Kind::note, id)});
    });
}

Task<void> SqliteDictationStore::writeNotes(std::vector<NoteWrite> writes) {
    std::vector<Change> changes;
    changes.reserve(writes.size());
    for (const NoteWrite& w : writes) {
        changes.push_back(w.note
                              ? stored<NoteEntity>(*w.note, [](const auto& e) { return e.note(); })
                              : Change::deleted(Kind::note, w.id));
    }
    return onStrand(state_, [state = state_.get(), changes = std::move(changes)](SqliteDatabase&) {
        save(*state, changes);
    });
}

Task<void> SqliteDictationStore::upsertFolder(Folder folder) {
    return onStrand(state_,
                    [state = state_.get(), change = stored<FolderEntity>(folder, [](const auto& e) {
                                               return e.folder();
                                           })](SqliteDatabase&) { save(*state, {change}); });
}

Task<std::vector<Folder>> SqliteDictationStore::allFolders() {
    return onStrand(state_, [state = state_.get()](SqliteDatabase& db) {
        auto out = readAll<FolderEntity>(db, [](const FolderEntity& e) { return e.folder(); });
        state->pending.applyTo(out);
        LibraryOrder::sortFolders(out);
        return out;
    });
}

Task<void> SqliteDictationStore::deleteFolder(Uuid id) {
    return onStrand(state_, [id, state = state_.get()](SqliteDatabase& db) {
        // A folder neither stored nor pending: nothing changes, and nothing is saved.
        std::vector<Folder> pendingFolders;
        state->pending.applyTo(pendingFolders);
        const bool pending = std::any_of(pendingFolders.begin(), pendingFolders.end(),
                                         [&id](const Folder& f) { return f.id == id; });
        if (!pending &&
            !readOne<FolderEntity>(db, id, [](const FolderEntity& e) { return e.folder(); })) {
            return;
        }
        save(*state, {Change::deleted(Kind::folder, id)});
    });
}

std::size_t SqliteDictationStore::pendingChangeCount() const {
    return state_->pendingCount.load();
}

Task<void> SqliteDictationStore::writePendingChanges() {
    return onStrand(state_, [state = state_.get()](SqliteDatabase&) {
        if (!state->pending.empty()) {
            save(*state, {});
        }
    });
}

} // namespace orlune
