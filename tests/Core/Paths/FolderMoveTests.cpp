// Moving a folder's files so that a crash at any moment loses none: each state a move cut short
// can leave is finished by the next move.

#include "Core/Paths/FolderMove.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace orlune {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FolderMoveTests, EveryFileMovesAndTheOldFolderGoes) {
    testsupport::TempDirectory root;
    const fs::path from = root.path() / "cache" / "OrluneAudio";
    const fs::path to = root.path() / "data" / "OrluneAudio";
    fs::create_directories(from);
    write(from / "A.m4a", "take a");
    write(from / ".B.words", "words b");
    fs::create_symlink("/etc/passwd", from / "link.m4a");

    const FolderMove::Outcome outcome = FolderMove::moveFiles(from, to);
    EXPECT_EQ(outcome, (FolderMove::Outcome{2, 0}));
    EXPECT_EQ(names(to), (std::vector<std::string>{".B.words", "A.m4a"}));
    EXPECT_EQ(read(to / "A.m4a"), "take a");
    struct stat info {};
    ASSERT_EQ(::stat(to.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    // The link is neither followed nor moved, so the old folder stays for it.
    EXPECT_TRUE(fs::is_symlink(from / "link.m4a"));
    EXPECT_FALSE(fs::exists(to / "link.m4a"));

    fs::remove(from / "link.m4a");
    EXPECT_EQ(FolderMove::moveFiles(from, to), (FolderMove::Outcome{0, 0}));
    EXPECT_FALSE(fs::exists(from)) << "an empty old folder goes";
    EXPECT_EQ(FolderMove::moveFiles(from, to), (FolderMove::Outcome{0, 0}));
}

// The states a crash leaves: the copy in place but the original not yet removed; a copy cut
// short in a temporary file. The next move finishes both, and never replaces a different file
// of the same name.
TEST(FolderMoveTests, AMoveACrashCutShortIsFinishedByTheNext) {
    testsupport::TempDirectory root;
    const fs::path from = root.path() / "old";
    const fs::path to = root.path() / "new";
    fs::create_directories(from);
    fs::create_directories(to);
    fs::permissions(to, fs::perms::owner_all);
    write(from / "copied.m4a", "complete take");
    write(to / "copied.m4a", "complete take");
    write(from / "cut.m4a", "the whole take");
    write(to / ".moving-cut.m4a.tmp-0123456789abcdef", "the wh");
    write(from / "clash.m4a", "one take");
    write(to / "clash.m4a", "another, longer take");

    const FolderMove::Outcome outcome = FolderMove::moveFiles(from, to);
    EXPECT_EQ(outcome, (FolderMove::Outcome{2, 1}));
    EXPECT_EQ(names(from), std::vector<std::string>{"clash.m4a"});
    EXPECT_EQ(names(to), (std::vector<std::string>{"clash.m4a", "copied.m4a", "cut.m4a"}));
    EXPECT_EQ(read(to / "cut.m4a"), "the whole take");
    EXPECT_EQ(read(to / "clash.m4a"), "another, longer take");
    EXPECT_EQ(read(from / "clash.m4a"), "one take");
}

// Across file systems the file is copied, synced and renamed into place before the original
// goes; it is tried where this machine has a second file system in reach (a tmpfs).
TEST(FolderMoveTests, AcrossFileSystemsTheCopyIsInPlaceBeforeTheOriginalGoes) {
    testsupport::TempDirectory here;
    const fs::path shm = "/dev/shm";
    struct stat a {};
    struct stat b {};
    if (::stat(here.path().c_str(), &a) != 0 || ::stat(shm.c_str(), &b) != 0 ||
        a.st_dev == b.st_dev || ::access(shm.c_str(), W_OK) != 0) {
        GTEST_SKIP() << "no second file system to move across";
    }
    std::string pattern = (shm / "orlune-folder-move-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path there = pattern;
    struct Removal {
        fs::path folder;
        ~Removal() { fs::remove_all(folder); }
    } removal{there};
    const fs::path from = here.path() / "old";
    fs::create_directories(from);
    write(from / "take.m4a", std::string(300 * 1024, 'a'));
    const FolderMove::Outcome outcome = FolderMove::moveFiles(from, there / "new");
    EXPECT_EQ(outcome, (FolderMove::Outcome{1, 0}));
    EXPECT_EQ(names(there / "new"), std::vector<std::string>{"take.m4a"});
    EXPECT_EQ(read(there / "new" / "take.m4a"), std::string(300 * 1024, 'a'));
    EXPECT_FALSE(fs::exists(from));
}

} // namespace
} // namespace orlune
