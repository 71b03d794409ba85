#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace orlune {

// A failure reported by SQLite: the primary result code, the extended code and SQLite's own
// message. Thrown by the SQLite wrappers and passed through the persistent store unchanged.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, int extendedCode, const std::string& message);

    // Builds the error from the connection's last failure (`code` is the failing call's result).
    static SqliteError fromConnection(sqlite3* db, int code, const std::string& context);

    // SQLITE_BUSY, SQLITE_CORRUPT, SQLITE_NOTADB, ...
    int code() const noexcept { return code_; }
    int extendedCode() const noexcept { return extendedCode_; }

private:
    int code_;
    int extendedCode_;
};

} // namespace orlune
