#pragma once

#include "OrluneData/Sqlite/SqliteStatement.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;

namespace orlune {

// One SQLite connection, closed on destruction. Not thread-safe: use it from one thread at a
// time (the store that owns it serialises its operations). Every failure throws SqliteError.
class SqliteDatabase {
public:
    // Opens (creating when missing) the database file at `path`; refuses a symbolic link.
    static SqliteDatabase open(const std::filesystem::path& path);
    // A private database that lives in memory only and starts empty.
    static SqliteDatabase openInMemory();
    // Opens an existing database file for reading only (nothing is created, a symbolic link is
    // refused). `immutable`: the file is taken as one nothing changes, so no lock or
    // shared-memory file is needed (a folder nobody can write into), and a write-ahead log
    // beside it is not read.
    static SqliteDatabase openReadOnly(const std::filesystem::path& path, bool immutable);

    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // Runs SQL without parameters (schema, pragmas, transaction control). Never pass it values
    // from outside: those go through prepare() and bind().
    void execute(std::string_view sql);
    SqliteStatement prepare(std::string_view sql);

    // The first column of the first row of a statement without parameters, as text.
    std::string queryText(std::string_view sql);
    std::int64_t queryInt(std::string_view sql);

    void setBusyTimeout(std::chrono::milliseconds timeout);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    // True when no transaction is open.
    bool autocommit() const;

    sqlite3* handle() const noexcept { return db_; }

    // Takes ownership of an open connection.
    static SqliteDatabase adopt(sqlite3* db) noexcept;

private:
    explicit SqliteDatabase(sqlite3* db) noexcept;

    sqlite3* db_ = nullptr;
};

} // namespace orlune
