#include "Core/Async/ThreadPool.hpp"
#include "OrluneData/Sqlite/SqliteError.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/DictationModelContainerError.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "tests/OrluneData/Store/StoreTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using namespace storetest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A store on a real file in a fresh folder, and a second connection to the same file for
// looking behind the store's back.
class SqliteDictationStoreTests : public ::testing::Test {
protected:
    std::filesystem::path supportFolder() const { return directory.path() / "Application Support"; }
    std::filesystem::path databaseFile() const {
        return DictationModelContainer::databasePath(supportFolder());
    }
    std::shared_ptr<SqliteDictationStore> open() {
        return std::make_shared<SqliteDictationStore>(
            DictationModelContainer::makePersistent(false, supportFolder()), pool);
    }
    SqliteDatabase side() {
        return DictationModelContainer::makePersistent(false, supportFolder());
    }

    TempDirectory directory;
    ThreadPool pool{1};
    std::shared_ptr<SqliteDictationStore> store = open();
};

TEST_F(SqliteDictationStoreTests, EverythingReadsBackEqualAfterReopening) {
    const Dictation d = fullDictation();
    Dictation plain = dictation(at(-0.000001));
    plain.duration = Duration::fromAttoseconds(-7);
    const Note n = fullNote();
    const Folder f = folder(-3, at(123456789.987654321), "Ärger & Co");
    CustomWord w = word("naïve");
    w.soundsLike = "nigh eve";
    w.scope = Scope::team;
    const Snippet s(Uuid::random(), "/addr", "1 Main St\n\tApt 2", Scope::team, at(0.1));
    await(store->saveDictation(d));
    await(store->saveDictation(plain));
    await(store->upsertNote(n));
    await(store->upsertFolder(f));
    await(store->upsertWord(w));
    await(store->upsertSnippet(s));
    store.reset();

    const auto reopened = open();
    EXPECT_THAT(await(reopened->allDictations()), ElementsAre(d, plain));
    EXPECT_THAT(await(reopened->allNotes()), ElementsAre(n));
    EXPECT_THAT(await(reopened->allFolders()), ElementsAre(f));
    EXPECT_THAT(await(reopened->allWords()), ElementsAre(w));
    EXPECT_THAT(await(reopened->allSnippets()), ElementsAre(s));
}

TEST_F(SqliteDictationStoreTests, AnIdIsStoredOnceAndTheTableRefusesASecondRow) {
    Dictation d = fullDictation();
    await(store->saveDictation(d));
    d.rawText = "again";
    await(store->saveDictation(d));
    auto db = side();
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM dictations"), 1);
    SqliteStatement insert = db.prepare("INSERT INTO dictations (id) VALUES (?1)");
    insert.bind(1, std::string_view(d.id.uuidString()));
    try {
        insert.run();
        FAIL() << "a second row with the same id was accepted";
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT);
    }
}

TEST_F(SqliteDictationStoreTests, ARowWrittenWithoutValuesReadsAsTheDefaults) {
    auto db = side();
    db.execute("INSERT INTO dictations DEFAULT VALUES");
    db.execute("INSERT INTO snippets (shortcut) VALUES ('Sig')");
    db.execute("INSERT INTO custom_words DEFAULT VALUES");
    db.execute("INSERT INTO notes DEFAULT VALUES");
    db.execute("INSERT INTO folders DEFAULT VALUES");

    const auto dictations = await(store->allDictations());
    ASSERT_EQ(dictations.size(), 1u);
    const Dictation& d = dictations.front();
    EXPECT_EQ(d.id.uuidString()[14], '4');
    EXPECT_EQ(d.createdAt, Date::fromSecondsSince1970(0));
    EXPECT_EQ(d.rawText, "");
    EXPECT_EQ(d.cleanedText, std::nullopt);
    EXPECT_EQ(d.duration, Duration());
    EXPECT_EQ(d.localeIdentifier, "en-US");
    EXPECT_EQ(d.engine, TranscriptionEngine::appleSpeechAnalyzer);
    EXPECT_EQ(d.audio, std::nullopt);
    EXPECT_EQ(d.rewriteDecision, std::nullopt);
    EXPECT_EQ(d.folderID, std::nullopt);
    EXPECT_FALSE(d.pinned);

    const auto snippets = await(store->allSnippets());
    ASSERT_EQ(snippets.size(), 1u);
    EXPECT_EQ(snippets.front().shortcut(), "/sig");
    EXPECT_EQ(snippets.front().scope, Scope::personal);
    EXPECT_EQ(await(store->allWords()).front().scope, Scope::personal);
    EXPECT_EQ(await(store->allNotes()).front().updatedAt, Date::fromSecondsSince1970(0));
    EXPECT_EQ(await(store->allFolders()).front().sortIndex, 0);
}

TEST_F(SqliteDictationStoreTests, ASnippetSavedUnnormalisedListsNormalisedAndSortsByIt) {
    const Snippet verbatim = Snippet::fromJson(Json::parse(
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","shortcut":"Sig","expansion":"x",)"
        R"("scope":"personal","createdAt":1.0})"));
    const Snippet other = snippet("/addr");
    await(store->upsertSnippet(verbatim));
    await(store->upsertSnippet(other));
    const auto listed = await(store->allSnippets());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], other);
    EXPECT_EQ(listed[1].shortcut(), "/sig");
    EXPECT_EQ(listed[1].id(), verbatim.id());
}

// A trigger makes the last step of an operation fail, after its earlier steps ran.
TEST_F(SqliteDictationStoreTests, AFailedFolderDeletionKeepsItsItemsFiledEvenAfterLaterSaves) {
    const Folder f = folder(0, at(1));
    const Dictation d = dictation(at(2), f.id);
    const Note n = note(at(3), f.id);
    await(store->upsertFolder(f));
    await(store->saveDictation(d));
    await(store->upsertNote(n));
    side().execute("CREATE TRIGGER refuse BEFORE DELETE ON folders "
                   "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");

    try {
        await(store->deleteFolder(f.id));
        FAIL() << "the folder deletion did not fail";
    } catch (const SqliteError& error) {
        EXPECT_THAT(error.what(), HasSubstr("refused by test"));
    }
    // A later successful save must not carry the failed unfiling with it.
    const Dictation later = dictation(at(4));
    await(store->saveDictation(later));
    EXPECT_THAT(await(store->allDictations()), ElementsAre(later, d));
    EXPECT_THAT(await(store->allNotes()), ElementsAre(n));
    EXPECT_THAT(await(store->allFolders()), ElementsAre(f));

    side().execute("DROP TRIGGER refuse");
    await(store->deleteFolder(f.id));
    EXPECT_THAT(await(store->allFolders()), IsEmpty());
    EXPECT_EQ(await(store->allNotes()).front().folderID, std::nullopt);
}

TEST_F(SqliteDictationStoreTests, AFailedSaveLeavesNothingForTheNextSaveToWrite) {
    side().execute("CREATE TRIGGER refuse BEFORE INSERT ON notes WHEN NEW.title = 'refused' "
                   "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    Note refused = note(at(1));
    refused.title = "refused";
    EXPECT_THROW(await(store->upsertNote(refused)), SqliteError);
    const Note accepted = note(at(2));
    await(store->upsertNote(accepted));
    store.reset();
    EXPECT_THAT(await(open()->allNotes()), ElementsAre(accepted));
}

// A batch of note writes is one transaction: in order, and all of it or none.
TEST_F(SqliteDictationStoreTests, NoteWritesTogetherAreAllStoredOrNone) {
    const Note kept = note(at(1));
    const Note gone = note(at(2));
    await(store->upsertNote(kept));
    await(store->upsertNote(gone));
    Note edited = kept;
    edited.body = "edited";
    const Note added = note(at(3));
    EXPECT_TRUE(store->writesNotesTogether());
    await(store->writeNotes({{edited.id, edited}, {gone.id, std::nullopt}, {added.id, added}}));
    EXPECT_THAT(await(store->allNotes()), ElementsAre(added, edited));

    side().execute("CREATE TRIGGER refuse BEFORE INSERT ON notes WHEN NEW.title = 'refused' "
                   "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    Note refused = note(at(4));
    refused.title = "refused";
    Note again = edited;
    again.body = "not stored";
    EXPECT_THROW(await(store->writeNotes(
                     {{again.id, again}, {added.id, std::nullopt}, {refused.id, refused}})),
                 SqliteError);
    store.reset();
    EXPECT_THAT(await(open()->allNotes()), ElementsAre(added, edited));
}

// A disk that fills up (the database's page limit, which fails its writes as a full disk
// does: "database or disk is full") and then has room again: the change of the failed save
// waits in the store, every read sees it, and it is written, with the change of its own, by the
// next save that succeeds, or by writePendingChanges alone.
TEST_F(SqliteDictationStoreTests, AFailedSaveIsWrittenByTheNextSaveThatSucceeds) {
    struct Case {
        const char* name;
        bool laterSave;
    };
    for (const Case c : {Case{"by the next save", true}, Case{"by itself", false}}) {
        SCOPED_TRACE(c.name);
        TempDirectory folder;
        SqliteDatabase db = DictationModelContainer::makePersistent(false, folder.path());
        sqlite3* connection = db.handle();
        auto full = std::make_shared<SqliteDictationStore>(std::move(db), pool);
        const Dictation first = dictation(at(1));
        await(full->saveDictation(first));
        // No page more than the file has now.
        std::string pages;
        ASSERT_EQ(sqlite3_exec(
                      connection, "PRAGMA page_count",
                      [](void* into, int, char** values, char**) {
                          *static_cast<std::string*>(into) = values[0];
                          return 0;
                      },
                      &pages, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(connection, ("PRAGMA max_page_count = " + pages).c_str(), nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        Dictation unsaved = dictation(at(2));
        unsaved.rawText = std::string(200 * 1024, 'w');
        try {
            await(full->saveDictation(unsaved));
            FAIL() << "the save did not fail";
        } catch (const SqliteError& error) {
            EXPECT_EQ(error.code(), SQLITE_FULL) << error.what();
        }
        EXPECT_EQ(full->pendingChangeCount(), 1u);
        EXPECT_THAT(await(full->allDictations()), ElementsAre(unsaved, first));
        EXPECT_EQ(await(full->dictation(unsaved.id)), unsaved);
        EXPECT_THROW(await(full->writePendingChanges()), SqliteError);

        ASSERT_EQ(sqlite3_exec(connection, "PRAGMA max_page_count = 1073741823", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        const Dictation later = dictation(at(3));
        if (c.laterSave) {
            await(full->saveDictation(later));
        } else {
            await(full->writePendingChanges());
        }
        EXPECT_EQ(full->pendingChangeCount(), 0u);
        full.reset();
        const auto reopened = std::make_shared<SqliteDictationStore>(
            DictationModelContainer::makePersistent(false, folder.path()), pool);
        if (c.laterSave) {
            EXPECT_THAT(await(reopened->allDictations()), ElementsAre(later, unsaved, first));
        } else {
            EXPECT_THAT(await(reopened->allDictations()), ElementsAre(unsaved, first));
        }
    }
}

// What waits is what was done last to each record: a save, then its deletion, leaves the
// deletion; a folder deleted while its items wait unfiles them too. A lock held by another
// connection fails the saves meanwhile.
TEST_F(SqliteDictationStoreTests, WaitingChangesKeepTheirOrderAndTheLastChangeOfEachRecord) {
    SqliteDatabase db = DictationModelContainer::makePersistent(false, supportFolder());
    db.setBusyTimeout(std::chrono::milliseconds(0));
    store = std::make_shared<SqliteDictationStore>(std::move(db), pool);
    const Folder f = folder(0, at(1));
    await(store->upsertFolder(f));
    const Dictation kept = dictation(at(2));
    await(store->saveDictation(kept));

    SqliteDatabase other = side();
    other.execute("BEGIN IMMEDIATE");
    const Dictation gone = dictation(at(3));
    Dictation filed = dictation(at(4), f.id);
    const Note noted = note(at(5), f.id);
    EXPECT_THROW(await(store->saveDictation(gone)), SqliteError);
    EXPECT_THROW(await(store->deleteDictation(gone.id)), SqliteError);
    EXPECT_THROW(await(store->saveDictation(filed)), SqliteError);
    EXPECT_THROW(await(store->upsertNote(noted)), SqliteError);
    EXPECT_THROW(await(store->deleteFolder(f.id)), SqliteError);
    EXPECT_THROW(await(store->deleteDictation(kept.id)), SqliteError);
    filed.folderID.reset();
    Note unfiled = noted;
    unfiled.folderID.reset();
    EXPECT_THAT(await(store->allDictations()), ElementsAre(filed));
    EXPECT_THAT(await(store->allNotes()), ElementsAre(unfiled));
    EXPECT_THAT(await(store->allFolders()), IsEmpty());
    EXPECT_EQ(await(store->dictation(kept.id)), std::nullopt);

    other.execute("ROLLBACK");
    await(store->writePendingChanges());
    store.reset();
    const auto reopened = open();
    EXPECT_THAT(await(reopened->allDictations()), ElementsAre(filed));
    EXPECT_THAT(await(reopened->allNotes()), ElementsAre(unfiled));
    EXPECT_THAT(await(reopened->allFolders()), IsEmpty());
}

// A library that cannot be written is read: everything stored lists, and what this session
// saves waits in memory, seen by every read, since no save can succeed.
TEST_F(SqliteDictationStoreTests, AReadOnlyLibraryListsWhatItHoldsAndKeepsNewSavesInMemory) {
    const Dictation stored = dictation(at(1));
    await(store->saveDictation(stored));
    store.reset();
    auto readOnly = std::make_shared<SqliteDictationStore>(
        DictationModelContainer::openReadOnly(supportFolder()), pool);
    EXPECT_THAT(await(readOnly->allDictations()), ElementsAre(stored));
    const Dictation added = dictation(at(2));
    try {
        await(readOnly->saveDictation(added));
        FAIL() << "a read-only library took a save";
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.code(), SQLITE_READONLY) << error.what();
    }
    EXPECT_THAT(await(readOnly->allDictations()), ElementsAre(added, stored));
    readOnly.reset();
    EXPECT_THAT(await(open()->allDictations()), ElementsAre(stored));
}

TEST_F(SqliteDictationStoreTests, TheFileIsPrivateInWalModeAtSchemaOneZeroZero) {
    await(store->saveDictation(fullDictation()));
    struct stat info {};
    ASSERT_EQ(::stat(supportFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(databaseFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto wal = databaseFile().string() + "-wal";
    ASSERT_EQ(::stat(wal.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    auto db = side();
    EXPECT_EQ(db.queryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(db.queryInt("PRAGMA user_version"), 1'000'000);
    EXPECT_EQ(db.queryInt("PRAGMA busy_timeout"), 5000);
    EXPECT_EQ(db.queryText("PRAGMA integrity_check"), "ok");
}

TEST_F(SqliteDictationStoreTests, AnExistingFileWithWiderAccessIsNarrowed) {
    store.reset();
    ASSERT_EQ(::chmod(databaseFile().c_str(), 0644), 0);
    store = open();
    struct stat info {};
    ASSERT_EQ(::stat(databaseFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The crash test cannot tell FULL from a weaker mode (a killed process loses nothing either
// way); a power cut can, so the connection's own settings are read back.
TEST_F(SqliteDictationStoreTests, TheConnectionLogsAheadAndSyncsEveryCommit) {
    SqliteDatabase db = DictationModelContainer::makePersistent(false, supportFolder());
    EXPECT_EQ(db.queryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(db.queryText("PRAGMA synchronous"), "2"); // FULL
}

TEST_F(SqliteDictationStoreTests, OpeningRefusesWhatItCannotUse) {
    EXPECT_THROW(DictationModelContainer::makePersistent(true, supportFolder()),
                 DictationModelContainerError);

    side().execute("PRAGMA user_version = 2000000");
    try {
        DictationModelContainer::makePersistent(false, supportFolder());
        FAIL() << "another schema version was opened";
    } catch (const SqliteError& error) {
        EXPECT_THAT(error.what(), HasSubstr("2000000"));
    }

    const auto garbage = directory.path() / "garbage";
    std::filesystem::create_directory(garbage);
    std::ofstream(DictationModelContainer::databasePath(garbage), std::ios::binary)
        << std::string(8192, 'x');
    EXPECT_THROW(DictationModelContainer::makePersistent(false, garbage), SqliteError);

    const auto linked = directory.path() / "linked";
    std::filesystem::create_directory(linked);
    ::chmod(linked.c_str(), 0700);
    std::filesystem::create_symlink(databaseFile(), DictationModelContainer::databasePath(linked));
    EXPECT_THROW(DictationModelContainer::makePersistent(false, linked),
                 std::filesystem::filesystem_error);
}

TEST_F(SqliteDictationStoreTests, ManyThreadsOpeningAFreshFolderAtOnceAllSucceed) {
    const auto fresh = directory.path() / "fresh";
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            try {
                auto db = DictationModelContainer::makePersistent(false, fresh);
                if (db.queryInt("PRAGMA user_version") == DictationModelContainer::kSchemaVersion) {
                    ++opened;
                }
            } catch (const std::exception&) {
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(opened.load(), 8);
}

TEST_F(SqliteDictationStoreTests, InMemoryStoresStartEmptyAndAreIndependent) {
    const auto first = SqliteDictationStore::makeInMemory(pool);
    const auto second = SqliteDictationStore::makeInMemory(pool);
    await(first->saveDictation(fullDictation()));
    EXPECT_EQ(await(first->allDictations()).size(), 1u);
    EXPECT_THAT(await(second->allDictations()), IsEmpty());
}

TEST_F(SqliteDictationStoreTests, ADictationIsStoredWithItsSplitColumns) {
    Dictation d = fullDictation();
    d.duration = Duration::fromComponents(12, 250'000'000'000'000'000);
    await(store->saveDictation(d));
    auto db = side();
    SqliteStatement row = db.prepare("SELECT durationSeconds, durationAttoseconds, "
                                     "audioFilename, audioDurationSeconds, engineRawValue, "
                                     "rewriteDecisionRawValue, folderID FROM dictations");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.int64(0), 12);
    EXPECT_EQ(row.int64(1), 250'000'000'000'000'000);
    EXPECT_EQ(row.text(2), d.audio->filename);
    EXPECT_EQ(row.real(3), 1.5);
    EXPECT_EQ(row.text(4), "moonshine");
    EXPECT_EQ(row.text(5), "reverted");
    EXPECT_EQ(row.text(6), d.folderID->uuidString());
}

} // namespace
} // namespace orlune
