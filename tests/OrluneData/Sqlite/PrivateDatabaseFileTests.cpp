#include "OrluneData/Sqlite/PrivateDatabaseFile.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDirectory;

// The byte SQLite's rollback journal locks for a writer (its "reserved" lock).
constexpr off_t kReservedByte = 0x40000001;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

TEST(PrivateDatabaseFile, MakesOrTightensAFileOfThisUserAndRefusesAnythingElse) {
    TempDirectory directory;
    const fs::path fresh = directory.path() / "fresh.sqlite";
    preparePrivateDatabaseFile(fresh, "the test database");
    EXPECT_EQ(modeOf(fresh), 0600);

    const fs::path loose = directory.path() / "loose.sqlite";
    std::ofstream(loose) << "x";
    fs::permissions(loose, fs::perms(0644));
    preparePrivateDatabaseFile(loose, "the test database");
    EXPECT_EQ(modeOf(loose), 0600);

    const fs::path link = directory.path() / "link.sqlite";
    fs::create_symlink(loose, link);
    const fs::path folder = directory.path() / "folder.sqlite";
    fs::create_directory(folder);
    for (const fs::path& refused : {link, folder}) {
        EXPECT_THROW(preparePrivateDatabaseFile(refused, "the test database"), fs::filesystem_error)
            << refused;
    }
}

// Whether another process finds the write lock of the database at `path` taken, asked of the
// kernel (a forked child would otherwise share SQLite's own record of this process's locks).
bool anotherProcessSeesTheWriteLock(const fs::path& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = kReservedByte;
        probe.l_len = 1;
        if (fd < 0 || ::fcntl(fd, F_GETLK, &probe) != 0) {
            ::_exit(2);
        }
        ::_exit(probe.l_type == F_UNLCK ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "the child could not ask";
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// Preparing a file this process already has open in SQLite must not drop that connection's
// locks: another process could then write into the middle of its transaction.
TEST(PrivateDatabaseFile, PreparingAFileThatIsOpenKeepsItsConnectionsLocks) {
    TempDirectory directory;
    const fs::path path = directory.path() / "open.sqlite";
    preparePrivateDatabaseFile(path, "the test database");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); BEGIN IMMEDIATE; INSERT INTO t VALUES (1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(anotherProcessSeesTheWriteLock(path)) << "the transaction holds it";

    preparePrivateDatabaseFile(path, "the test database");

    EXPECT_TRUE(anotherProcessSeesTheWriteLock(path));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_FALSE(anotherProcessSeesTheWriteLock(path));
}

} // namespace
} // namespace orlune
