#include "OrluneData/Sqlite/SqliteError.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace orlune {
namespace {

// SQLite names a shared-memory file that cannot grow "disk I/O error", which reads as a full or
// failing disk; the library's own words say what failed, and other errors keep SQLite's.
TEST(SqliteError, ASharedMemoryFileThatCannotGrowIsNamedAsSuch) {
    const struct {
        int code;
        std::string message;
    } rows[] = {
        {SQLITE_IOERR_SHMSIZE, "saving: the library's shared-memory file (\"-shm\", beside it) "
                               "could not be opened or grown (4874)"},
        {SQLITE_FULL, "saving: database or disk is full (13)"},
        {SQLITE_IOERR, "saving: disk I/O error (10)"},
    };
    for (const auto& row : rows) {
        const SqliteError error = SqliteError::fromConnection(nullptr, row.code, "saving");
        EXPECT_EQ(std::string(error.what()), row.message);
        EXPECT_EQ(error.extendedCode(), row.code);
    }
}

} // namespace
} // namespace orlune
