#include "OrluneSpeech/Online/KeptUploadRecordings.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace orlune {
namespace {

using testsupport::TempDirectory;

// A finished take of `bytes` bytes in the folder takes are written to.
std::filesystem::path take(const std::filesystem::path& folder, std::size_t bytes) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (Uuid::random().uuidString() + ".m4a");
    std::ofstream(file) << std::string(bytes, 'a');
    return file;
}

TEST(KeptUploadRecordings, KeepsCountsAndRemovesOnlyItsOwnRecordings) {
    const TempDirectory scratch;
    const KeptUploadRecordings kept(scratch.path() / "Kept");
    EXPECT_EQ(kept.totalBytes(), 0);
    const std::filesystem::path first = kept.keep(take(scratch.path(), 100));
    const std::filesystem::path second = kept.keep(take(scratch.path(), 50));
    EXPECT_EQ(first.parent_path(), kept.folder());
    struct stat info {};
    ASSERT_EQ(::stat(kept.folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    EXPECT_EQ(kept.totalBytes(), 150);
    EXPECT_TRUE(kept.contains(first));

    // Nothing but a "<UUID>.m4a" directly inside the folder can be removed through it.
    std::ofstream(kept.folder() / "notes.txt") << "x";
    const std::filesystem::path outside = take(scratch.path() / "other", 10);
    for (const std::filesystem::path& other :
         {kept.folder() / "notes.txt", outside, kept.folder() / "sub" / ".." / first.filename(),
          std::filesystem::path("/etc/passwd")}) {
        EXPECT_FALSE(kept.remove(other)) << other;
    }
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_THROW(kept.keep(scratch.path() / "notes.txt"), std::filesystem::filesystem_error);

    EXPECT_TRUE(kept.remove(first));
    EXPECT_FALSE(kept.remove(first)) << "already gone";
    EXPECT_FALSE(kept.contains(first));
    EXPECT_EQ(kept.totalBytes(), 50 + 1);
    EXPECT_EQ(kept.removeAll(), 2);
    EXPECT_EQ(kept.totalBytes(), 0);
    EXPECT_FALSE(std::filesystem::exists(second));
}

// The start's sweep removes what waited longer than the rule allows, and nothing younger.
TEST(KeptUploadRecordings, TheSweepRemovesOnlyRecordingsWrittenBeforeTheCutoff) {
    const TempDirectory scratch;
    const KeptUploadRecordings kept(scratch.path() / "Kept");
    const auto now = std::filesystem::file_time_type::clock::now();
    const std::filesystem::path old = kept.keep(take(scratch.path(), 10));
    const std::filesystem::path recent = kept.keep(take(scratch.path(), 10));
    std::filesystem::last_write_time(old, now - KeptUploadRecordings::kLongestKept -
                                              std::chrono::hours(1));
    std::filesystem::last_write_time(recent, now - KeptUploadRecordings::kLongestKept +
                                                 std::chrono::hours(1));
    EXPECT_EQ(kept.removeWrittenBefore(now - KeptUploadRecordings::kLongestKept), 1);
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(recent));
    EXPECT_EQ(KeptUploadRecordings(scratch.path() / "missing").removeWrittenBefore(now), 0);
}

// What the window lists: only the folder's own recordings, newest first, never through a link.
TEST(KeptUploadRecordings, ListsItsOwnRecordingsNewestFirst) {
    const TempDirectory scratch;
    const KeptUploadRecordings kept(scratch.path() / "Kept");
    EXPECT_TRUE(kept.list().empty()) << "no folder yet";
    const std::filesystem::path older = kept.keep(take(scratch.path(), 10));
    const std::filesystem::path newer = kept.keep(take(scratch.path(), 20));
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(older, now - std::chrono::hours(2));
    std::filesystem::last_write_time(newer, now - std::chrono::hours(1));
    std::ofstream(kept.folder() / "notes.txt") << "x";
    const std::filesystem::path outside = take(scratch.path() / "other", 5);
    std::filesystem::create_symlink(outside,
                                    kept.folder() / (Uuid::random().uuidString() + ".m4a"));

    const std::vector<KeptUploadRecordings::Entry> listed = kept.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].recording, newer);
    EXPECT_EQ(listed[0].bytes, 20);
    EXPECT_EQ(listed[1].recording, older);
    EXPECT_LT(listed[1].writtenAt, listed[0].writtenAt);
    // Every listed recording is one the folder can send or remove.
    for (const KeptUploadRecordings::Entry& entry : listed) {
        EXPECT_TRUE(kept.contains(entry.recording));
    }
}

} // namespace
} // namespace orlune
