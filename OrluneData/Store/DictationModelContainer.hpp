#pragma once

#include "OrluneData/Sqlite/SqliteDatabase.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace orlune {

// Opens the library database with its five tables (dictations, notes, snippets, custom_words,
// folders) at schema version 1.0.0. Each call opens a new connection; nothing is cached. Safe
// from any thread: building connections is serialised process-wide.
class DictationModelContainer {
public:
    // The database file inside the Application Support folder.
    static constexpr std::string_view kDatabaseFileName = "Library.sqlite";
    // PRAGMA user_version of schema 1.0.0 (major * 10^6 + minor * 10^3 + patch).
    static constexpr std::int64_t kSchemaVersion = 1'000'000;
    // How long a statement waits for another connection's write lock.
    static constexpr std::chrono::milliseconds kBusyTimeout{5000};

    // The database in the Application Support folder. Throws
    // DictationModelContainerError::applicationSupportUnavailable when there is none.
    static SqliteDatabase makePersistent(bool cloudSync);
    // The database in `applicationSupport`, which is created 0700 when missing (an existing
    // folder owned by this user is narrowed to 0700); the file is 0600, in WAL mode. Throws
    // std::filesystem::filesystem_error when the folder cannot be made private,
    // DictationModelContainerError::cloudMirroringUnavailable when `cloudSync` is asked for,
    // and SqliteError when the file is not a library database of this schema (corrupt, not a
    // database, or another schema version).
    static SqliteDatabase makePersistent(bool cloudSync,
                                         const std::filesystem::path& applicationSupport);
    // A new, empty database in memory only, with the same schema.
    static SqliteDatabase makeInMemory();
    // The existing database in `applicationSupport` opened for reading only, for a folder or
    // file that cannot be written: everything stored reads, every write fails. Throws
    // SqliteError when there is none, it is damaged or of another schema version.
    static SqliteDatabase openReadOnly(const std::filesystem::path& applicationSupport);

    // The database file's path inside `applicationSupport`.
    static std::filesystem::path databasePath(const std::filesystem::path& applicationSupport);

private:
    static void makeSchema(SqliteDatabase& db);
};

} // namespace orlune
