#include "OrluneData/Store/DictationModelContainer.hpp"

#include "Core/Paths/AppPaths.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneData/Sqlite/PrivateDatabaseFile.hpp"
#include "OrluneData/Sqlite/SqliteError.hpp"
#include "OrluneData/Sqlite/SqliteTransaction.hpp"
#include "OrluneData/Store/CustomWordEntity.hpp"
#include "OrluneData/Store/DictationEntity.hpp"
#include "OrluneData/Store/DictationModelContainerError.hpp"
#include "OrluneData/Store/FolderEntity.hpp"
#include "OrluneData/Store/NoteEntity.hpp"
#include "OrluneData/Store/SnippetEntity.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace orlune {

namespace {

// No two connections of this schema are built at once within the process, so two callers
// never race to create the tables.
std::mutex& creationLock() {
    static std::mutex lock;
    return lock;
}

void configure(SqliteDatabase& db) {
    db.setBusyTimeout(DictationModelContainer::kBusyTimeout);
    // The first statement reads the file: a corrupt file or one that is no database fails here.
    const std::string mode = db.queryText("PRAGMA journal_mode = WAL");
    if (mode != "wal") {
        throw SqliteError(SQLITE_ERROR, SQLITE_ERROR,
                          "the library database cannot use write-ahead logging (" + mode + ")");
    }
    // FULL syncs the log on every commit, so an acknowledged save survives a power cut too.
    db.execute("PRAGMA synchronous = FULL");
}

// A file whose header is sound can still have damaged pages: it would open and then fail every
// listing. It is refused here, before anything is written to it, so the bootstrap falls back.
void checkIntact(SqliteDatabase& db) {
    const std::string result = db.queryText("PRAGMA quick_check(1)");
    if (result != "ok") {
        throw SqliteError(SQLITE_CORRUPT, SQLITE_CORRUPT,
                          "the library database is damaged (" + result + ")");
    }
}

} // namespace

std::filesystem::path
DictationModelContainer::databasePath(const std::filesystem::path& applicationSupport) {
    return applicationSupport / kDatabaseFileName;
}

SqliteDatabase DictationModelContainer::makePersistent(bool cloudSync) {
    std::optional<std::filesystem::path> folder;
    try {
        folder = AppPaths::applicationSupport();
    } catch (const std::exception&) {
        throw DictationModelContainerError::applicationSupportUnavailable();
    }
    return makePersistent(cloudSync, *folder);
}

SqliteDatabase
DictationModelContainer::makePersistent(bool cloudSync,
                                        const std::filesystem::path& applicationSupport) {
    if (applicationSupport.empty()) {
        throw DictationModelContainerError::applicationSupportUnavailable();
    }
    std::error_code error;
    if (!ensurePrivateDirectory(applicationSupport, error)) {
        throw std::filesystem::filesystem_error("cannot create the Application Support folder",
                                                applicationSupport, error);
    }

    const std::lock_guard guard(creationLock());
    if (cloudSync) {
        throw DictationModelContainerError::cloudMirroringUnavailable();
    }
    const auto path = databasePath(applicationSupport);
    preparePrivateDatabaseFile(path, "the library database");
    SqliteDatabase db = SqliteDatabase::open(path);
    configure(db);
    checkIntact(db);
    makeSchema(db);
    return db;
}

SqliteDatabase
DictationModelContainer::openReadOnly(const std::filesystem::path& applicationSupport) {
    const auto path = databasePath(applicationSupport);
    // Only this user's own library: a folder or file of another user (or a link in their
    // place) is not read, even for reading only.
    struct stat file {};
    if (!isPrivateDirectory(applicationSupport) || ::lstat(path.c_str(), &file) != 0 ||
        !S_ISREG(file.st_mode) || file.st_uid != ::geteuid()) {
        throw SqliteError(SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                          "the library database is not this user's own file");
    }
    const std::lock_guard guard(creationLock());
    // A write-ahead log needs its shared-memory file, which a folder nobody may write into
    // cannot get: the file alone is read then.
    for (const bool immutable : {false, true}) {
        try {
            SqliteDatabase db = SqliteDatabase::openReadOnly(path, immutable);
            db.setBusyTimeout(kBusyTimeout);
            checkIntact(db);
            const std::int64_t version = db.queryInt("PRAGMA user_version");
            if (version != kSchemaVersion) {
                throw SqliteError(SQLITE_ERROR, SQLITE_ERROR,
                                  "the library database has schema version " +
                                      std::to_string(version) + ", which this version cannot open");
            }
            return db;
        } catch (const SqliteError&) {
            if (immutable) {
                throw;
            }
        }
    }
    throw SqliteError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, "the library database cannot be read");
}

SqliteDatabase DictationModelContainer::makeInMemory() {
    const std::lock_guard guard(creationLock());
    SqliteDatabase db = SqliteDatabase::openInMemory();
    makeSchema(db);
    return db;
}

void DictationModelContainer::makeSchema(SqliteDatabase& db) {
    // Inside a write transaction, so a second process opening a fresh file at the same moment
    // sees either no schema or all of it.
    SqliteTransaction transaction(db);
    const std::int64_t version = db.queryInt("PRAGMA user_version");
    if (version != 0 && version != kSchemaVersion) {
        throw SqliteError(SQLITE_ERROR, SQLITE_ERROR,
                          "the library database has schema version " + std::to_string(version) +
                              ", which this version cannot open");
    }
    db.execute(EntityColumns::createTableSql(DictationEntity::kTable, DictationEntity::kColumns));
    db.execute(EntityColumns::createTableSql(NoteEntity::kTable, NoteEntity::kColumns));
    db.execute(EntityColumns::createTableSql(SnippetEntity::kTable, SnippetEntity::kColumns));
    db.execute(EntityColumns::createTableSql(CustomWordEntity::kTable, CustomWordEntity::kColumns));
    db.execute(EntityColumns::createTableSql(FolderEntity::kTable, FolderEntity::kColumns));
    if (version == 0) {
        db.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    }
    transaction.commit();
}

} // namespace orlune
