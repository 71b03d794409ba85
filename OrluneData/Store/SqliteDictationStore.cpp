#include "OrluneData/Store/SqliteDictationStore.hpp"

#include "Core/Async/Strand.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "OrluneData/Sqlite/SqliteTransaction.hpp"
#include "OrluneData/Store/CustomWordEntity.hpp"
#include "OrluneData/Store/DictationEntity.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/FolderEntity.hpp"
#include "OrluneData/Store/LibraryOrder.hpp"
#include "OrluneData/Store/NoteEntity.hpp"
#include "OrluneData/Store/SnippetEntity.hpp"

#include <string>
#include <utility>

namespace orlune {

struct SqliteDictationStore::State {
    State(SqliteDatabase database, Executor& executor)
        : db(std::move(database))
        , strand(executor) {}

    SqliteDatabase db;
    Strand strand;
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

template <class Entity>
void upsert(SqliteDatabase& db, const Entity& entity) {
    SqliteTransaction transaction(db);
    upsertRow(db, entity);
    transaction.commit();
}

template <class Entity>
void removeById(SqliteDatabase& db, const Uuid& id) {
    SqliteTransaction transaction(db);
    removeRow<Entity>(db, id);
    transaction.commit();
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

void removeFolder(SqliteDatabase& db, const Uuid& id) {
    SqliteTransaction transaction(db);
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
    transaction.commit();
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
    return onStrand(
        state_, [entity = DictationEntity(dictation)](SqliteDatabase& db) { upsert(db, entity); });
}

Task<std::vector<Dictation>> SqliteDictationStore::allDictations() {
    return onStrand(state_, [](SqliteDatabase& db) {
        auto out =
            readAll<DictationEntity>(db, [](const DictationEntity& e) { return e.dictation(); });
        LibraryOrder::sortDictations(out);
        return out;
    });
}

Task<std::optional<Dictation>> SqliteDictationStore::dictation(Uuid id) {
    return onStrand(state_, [id](SqliteDatabase& db) {
        return readOne<DictationEntity>(db, id,
                                        [](const DictationEntity& e) { return e.dictation(); });
    });
}

Task<void> SqliteDictationStore::deleteDictation(Uuid id) {
    return onStrand(state_, [id](SqliteDatabase& db) { removeById<DictationEntity>(db, id); });
}

Task<void> SqliteDictationStore::upsertSnippet(Snippet snippet) {
    return onStrand(state_,
                    [entity = SnippetEntity(snippet)](SqliteDatabase& db) { upsert(db, entity); });
}

Task<std::vector<Snippet>> SqliteDictationStore::allSnippets() {
    return onStrand(state_, [](SqliteDatabase& db) {
        auto out = readAll<SnippetEntity>(db, [](const SnippetEntity& e) { return e.snippet(); });
        LibraryOrder::sortSnippets(out);
        return out;
    });
}

Task<void> SqliteDictationStore::deleteSnippet(Uuid id) {
    return onStrand(state_, [id](SqliteDatabase& db) { removeById<SnippetEntity>(db, id); });
}

Task<void> SqliteDictationStore::upsertWord(CustomWord word) {
    return onStrand(state_,
                    [entity = CustomWordEntity(word)](SqliteDatabase& db) { upsert(db, entity); });
}

Task<std::vector<CustomWord>> SqliteDictationStore::allWords() {
    return onStrand(state_, [](SqliteDatabase& db) {
        auto out =
            readAll<CustomWordEntity>(db, [](const CustomWordEntity& e) { return e.customWord(); });
        LibraryOrder::sortWords(out);
        return out;
    });
}

Task<void> SqliteDictationStore::deleteWord(Uuid id) {
    return onStrand(state_, [id](SqliteDatabase& db) { removeById<CustomWordEntity>(db, id); });
}

Task<void> SqliteDictationStore::upsertNote(Note note) {
    return onStrand(state_,
                    [entity = NoteEntity(note)](SqliteDatabase& db) { upsert(db, entity); });
}

Task<std::vector<Note>> SqliteDictationStore::allNotes() {
    return onStrand(state_, [](SqliteDatabase& db) {
        auto out = readAll<NoteEntity>(db, [](const NoteEntity& e) { return e.note(); });
        LibraryOrder::sortNotes(out);
        return out;
    });
}

Task<std::optional<Note>> SqliteDictationStore::note(Uuid id) {
    return onStrand(state_, [id](SqliteDatabase& db) {
        return readOne<NoteEntity>(db, id, [](const NoteEntity& e) { return e.note(); });
    });
}

Task<void> SqliteDictationStore::deleteNote(Uuid id) {
    return onStrand(state_, [id](SqliteDatabase& db) { removeById<NoteEntity>(db, id); });
}

Task<void> SqliteDictationStore::writeNotes(std::vector<NoteWrite> writes) {
    return onStrand(state_, [writes = std::move(writes)](SqliteDatabase& db) {
        SqliteTransaction transaction(db);
        for (const NoteWrite& w : writes) {
            if (w.note) {
                upsertRow(db, NoteEntity(*w.note));
            } else {
                removeRow<NoteEntity>(db, w.id);
            }
        }
        transaction.commit();
    });
}

Task<void> SqliteDictationStore::upsertFolder(Folder folder) {
    return onStrand(state_,
                    [entity = FolderEntity(folder)](SqliteDatabase& db) { upsert(db, entity); });
}

Task<std::vector<Folder>> SqliteDictationStore::allFolders() {
    return onStrand(state_, [](SqliteDatabase& db) {
        auto out = readAll<FolderEntity>(db, [](const FolderEntity& e) { return e.folder(); });
        LibraryOrder::sortFolders(out);
        return out;
    });
}

Task<void> SqliteDictationStore::deleteFolder(Uuid id) {
    return onStrand(state_, [id](SqliteDatabase& db) { removeFolder(db, id); });
}

} // namespace orlune
