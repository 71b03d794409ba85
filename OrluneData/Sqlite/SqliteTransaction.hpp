#pragma once

#include "OrluneData/Sqlite/SqliteDatabase.hpp"

namespace orlune {

// An immediate (write-locking) transaction that rolls back unless commit() succeeded, so an
// operation that throws half-way leaves nothing behind for a later commit to write.
class SqliteTransaction {
public:
    // BEGIN IMMEDIATE; throws SqliteError (for example SQLITE_BUSY after the busy timeout).
    explicit SqliteTransaction(SqliteDatabase& db);
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    // Rolls back when still open; never throws.
    ~SqliteTransaction();

    // COMMIT; on failure the transaction is rolled back by the destructor and the error thrown.
    void commit();

private:
    SqliteDatabase& db_;
    bool open_ = true;
};

} // namespace orlune
