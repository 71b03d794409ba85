#include "OrluneData/Sqlite/SqliteDatabase.hpp"

#include "OrluneData/Sqlite/SqliteError.hpp"

#include <sqlite3.h>

#include <limits>
#include <utility>

namespace orlune {

namespace {

SqliteDatabase openWith(const std::string& name, int flags) {
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    if (result != SQLITE_OK) {
        SqliteError error = SqliteError::fromConnection(db, result, "open");
        sqlite3_close_v2(db);
        throw error;
    }
    return SqliteDatabase::adopt(db);
}

// A file name as an SQLite URI path: every byte but the unreserved ones percent-encoded, so a
// "?" or "#" in a folder's name cannot add a parameter.
std::string uriPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

} // namespace

SqliteDatabase SqliteDatabase::openReadOnly(const std::filesystem::path& path, bool immutable) {
    constexpr int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (!immutable) {
        return openWith(path.string(), flags);
    }
    const std::string absolute = std::filesystem::absolute(path).string();
    return openWith("file:" + uriPath(absolute) + "?immutable=1", flags | SQLITE_OPEN_URI);
}

SqliteDatabase SqliteDatabase::adopt(sqlite3* db) noexcept {
    return SqliteDatabase(db);
}

SqliteDatabase SqliteDatabase::open(const std::filesystem::path& path) {
    return openWith(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW);
}

SqliteDatabase SqliteDatabase::openInMemory() {
    return openWith(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                                    SQLITE_OPEN_MEMORY);
}

SqliteDatabase::SqliteDatabase(sqlite3* db) noexcept
    : db_(db) {}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close_v2(db_);
}

void SqliteDatabase::execute(std::string_view sql) {
    const std::string text(sql);
    char* message = nullptr;
    const int result = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (result != SQLITE_OK) {
        throw SqliteError::fromConnection(db_, result, "execute");
    }
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql) {
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw SqliteError(SQLITE_TOOBIG, SQLITE_TOOBIG, "prepare: statement too long");
    }
    sqlite3_stmt* statement = nullptr;
    const int result =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw SqliteError::fromConnection(db_, result, "prepare");
    }
    return SqliteStatement(db_, statement);
}

std::string SqliteDatabase::queryText(std::string_view sql) {
    SqliteStatement statement = prepare(sql);
    if (!statement.step()) {
        return {};
    }
    return statement.text(0);
}

std::int64_t SqliteDatabase::queryInt(std::string_view sql) {
    SqliteStatement statement = prepare(sql);
    if (!statement.step()) {
        return 0;
    }
    return statement.int64(0);
}

void SqliteDatabase::setBusyTimeout(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count() > std::numeric_limits<int>::max()
                        ? std::numeric_limits<int>::max()
                        : static_cast<int>(timeout.count());
    const int result = sqlite3_busy_timeout(db_, ms);
    if (result != SQLITE_OK) {
        throw SqliteError::fromConnection(db_, result, "busy_timeout");
    }
}

std::int64_t SqliteDatabase::changes() const {
    return sqlite3_changes64(db_);
}

bool SqliteDatabase::autocommit() const {
    return sqlite3_get_autocommit(db_) != 0;
}

} // namespace orlune
