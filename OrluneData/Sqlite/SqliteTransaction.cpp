#include "OrluneData/Sqlite/SqliteTransaction.hpp"

#include <sqlite3.h>

namespace orlune {

SqliteTransaction::SqliteTransaction(SqliteDatabase& db)
    : db_(db) {
    db_.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    // SQLite may already have rolled back on its own (for example after an I/O error); only an
    // open transaction is rolled back here.
    if (open_ && !db_.autocommit()) {
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SqliteTransaction::commit() {
    db_.execute("COMMIT");
    open_ = false;
}

} // namespace orlune
