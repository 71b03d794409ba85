#include "Core/Base/FileDescriptor.hpp"
#include "Core/Paths/SmallFile.hpp"
#include "tests/Support/Files/FifoTrap.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using Status = SmallFile::Status;

void writeAll(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct SmallFileTest : ::testing::Test {
    testsupport::TempDirectory dir{"orlune-small-file"};
    fs::path file = dir.path() / "file";
};

TEST_F(SmallFileTest, WhatStandsAtTheName) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        SmallFile::Options options;
        Status status;
        std::string bytes;
    };
    const SmallFile::Options four{.maximumBytes = 4};
    const SmallFile::Options followingFour{.maximumBytes = 4, .followLinks = true};
    const std::vector<Case> cases = {
        {"missing", [](const fs::path&) {}, four, Status::missing, ""},
        {"empty", [](const fs::path& p) { writeAll(p, ""); }, four, Status::ok, ""},
        {"atTheCap", [](const fs::path& p) { writeAll(p, "abcd"); }, four, Status::ok, "abcd"},
        {"aByteOver", [](const fs::path& p) { writeAll(p, "abcde"); }, four, Status::tooLarge, ""},
        {"sparseGiant",
         [](const fs::path& p) {
             writeAll(p, "");
             fs::resize_file(p, 3ULL << 30);
         },
         four, Status::tooLarge, ""},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, four, Status::notRegular,
         ""},
        {"link",
         [this](const fs::path& p) {
             writeAll(dir.path() / "target", "ab");
             fs::create_symlink(dir.path() / "target", p);
         },
         four, Status::notRegular, ""},
        {"followedLink",
         [this](const fs::path& p) {
             writeAll(dir.path() / "target", "ab");
             fs::create_symlink(dir.path() / "target", p);
         },
         followingFour, Status::ok, "ab"},
        {"socket",
         [](const fs::path& p) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         four, Status::failed, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(file);
        fs::remove_all(dir.path() / "target");
        c.make(file);
        const SmallFile read = SmallFile::read(file, c.options);
        // A socket cannot even be opened (ENXIO): a failure, never a wait.
        EXPECT_EQ(read.status, c.status) << c.name;
        EXPECT_EQ(read.bytes, c.bytes) << c.name;
    }
}

TEST_F(SmallFileTest, AFifoIsRefusedWithoutAWriter) {
    const testsupport::FifoTrap fifo(file);
    std::optional<Status> status;
    EXPECT_TRUE(fifo.returnsWithoutAWriter(
        [&] { status = SmallFile::read(file, {.maximumBytes = 64}).status; }));
    EXPECT_EQ(status, Status::notRegular);
}

TEST_F(SmallFileTest, TheOwnerIsCheckedOnlyWhereAsked) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a file that belongs to another user";
    }
    writeAll(file, "x");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_EQ(SmallFile::read(file, {.maximumBytes = 4, .requireOwner = true}).status,
              Status::otherOwner);
    EXPECT_EQ(SmallFile::read(file, {.maximumBytes = 4}).status, Status::ok);
}

TEST_F(SmallFileTest, InAnOpenFolderALinkIsNeverFollowed) {
    writeAll(dir.path() / "target", "ab");
    fs::create_symlink(dir.path() / "target", file);
    const FileDescriptor folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(
        SmallFile::readAt(folder.get(), "file", {.maximumBytes = 4, .followLinks = true}).status,
        Status::notRegular);
    EXPECT_EQ(SmallFile::readAt(folder.get(), "target", {.maximumBytes = 4}).bytes, "ab");
}

} // namespace
} // namespace orlune
