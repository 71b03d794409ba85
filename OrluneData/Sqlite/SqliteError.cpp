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
    message += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    message += " (";
    message += std::to_string(extended);
    message += ")";
    return SqliteError(code & 0xff, extended, message);
}

} // namespace orlune
