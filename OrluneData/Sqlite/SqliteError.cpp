#include "OrluneData/Sqlite/SqliteError.hpp"

#include <sqlite3.h>

namespace orlune {

SqliteError::SqliteError(int code, int extendedCode, const std::string& message)
    : std::runtime_error(message)
    , code_(code)
    , extendedCode_(extendedCode) {}

SqliteError SqliteError::fromConnection(sqlite3* db, int code, const std::string& context) {
    const int extended = db != nullptr ? sqlite3_extended_errcode(db) : code;
    std::string message = context;
    message += ": ";
    if (extended == SQLITE_IOERR_SHMSIZE || extended == SQLITE_IOERR_SHMMAP ||
        extended == SQLITE_IOERR_SHMOPEN) {
        // SQLite says only "disk I/O error", which reads as a full or failing disk.
        message += "the library's shared-memory file (\"-shm\", beside it) could not be opened "
                   "or grown";
    } else {
        message += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    }
    message += " (";
    message += std::to_string(extended);
    message += ")";
    return SqliteError(code & 0xff, extended, message);
}

} // namespace orlune
