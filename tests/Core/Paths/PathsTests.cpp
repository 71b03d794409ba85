#include "Core/Paths/AppPaths.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVariables[] = {
    "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};

// A fresh HOME per test with every XDG variable unset; the environment is put back afterwards.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<testsupport::ScopedEnvironment::Change> unset;
        for (const char* name : kVariables) {
            unset.emplace_back(name, std::nullopt);
        }
        environment_.emplace(unset);
        std::string pattern = (fs::temp_directory_path() / "orlune-paths-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        home_ = root_ / "home";
        fs::create_directory(home_);
        ::setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        environment_.reset();
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    static fs::perms modeOf(const fs::path& p) {
        return fs::symlink_status(p).permissions() & fs::perms::mask;
    }
    static std::string contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static std::size_t entries(const fs::path& dir) {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) {
            ++n;
        }
        return n;
    }

    fs::path root_;
    fs::path home_;

private:
    std::optional<testsupport::ScopedEnvironment> environment_;
};

TEST_F(PathsTest, XdgDefaultsLieUnderHome) {
    EXPECT_EQ(AppPaths::applicationSupport(), home_ / ".local/share/dev.eriverizav.ori");
    EXPECT_EQ(AppPaths::caches(), home_ / ".cache/dev.eriverizav.ori");
    EXPECT_EQ(AppPaths::configuration(), home_ / ".config/dev.eriverizav.ori");
}

TEST_F(PathsTest, XdgVariablesWinAndRelativeOnesAreIgnored) {
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
    ::setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(AppPaths::applicationSupport(), root_ / "data/dev.eriverizav.ori");
    EXPECT_EQ(AppPaths::caches(), home_ / ".cache/dev.eriverizav.ori");
    EXPECT_EQ(AppPaths::configuration(), home_ / ".config/dev.eriverizav.ori");
}

TEST_F(PathsTest, TemporaryAndGroupFoldersPreferTheRuntimeFolder) {
    const std::string uid = std::to_string(::geteuid());
    EXPECT_EQ(AppPaths::temporary(), fs::path("/tmp/dev.eriverizav.ori-" + uid));
    EXPECT_EQ(AppPaths::appGroupContainer(), fs::path("/tmp/group.dev.eriverizav.ori-" + uid));
    ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    EXPECT_EQ(AppPaths::temporary(), root_ / ("tmp/dev.eriverizav.ori-" + uid));
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    EXPECT_EQ(AppPaths::temporary(), root_ / "run/dev.eriverizav.ori");
    EXPECT_EQ(AppPaths::appGroupContainer(), root_ / "run/group.dev.eriverizav.ori");
}

TEST_F(PathsTest, EnsureCreatesPrivateFoldersWithParents) {
    const auto dir = root_ / "a/b/c";
    std::error_code error;
    ASSERT_TRUE(ensurePrivateDirectory(dir, error)) << error.message();
    EXPECT_EQ(modeOf(dir), fs::perms::owner_all);
    EXPECT_EQ(modeOf(root_ / "a"), fs::perms::owner_all);
    EXPECT_TRUE(isPrivateDirectory(dir));
    EXPECT_TRUE(ensurePrivateDirectory(dir, error)) << "twice is fine";
}

TEST_F(PathsTest, EnsureNarrowsAWiderFolderItOwns) {
    const auto dir = root_ / "wide";
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms(0755));
    EXPECT_FALSE(isPrivateDirectory(dir));
    std::error_code error;
    ASSERT_TRUE(ensurePrivateDirectory(dir, error)) << error.message();
    EXPECT_EQ(modeOf(dir), fs::perms::owner_all);
}

TEST_F(PathsTest, EnsureRefusesALinkAFileAndAnotherOwner) {
    const auto target = root_ / "target";
    fs::create_directory(target);
    fs::permissions(target, fs::perms(0755));
    fs::create_directory_symlink(target, root_ / "link");
    std::ofstream(root_ / "file") << "x";

    std::error_code error;
    EXPECT_FALSE(ensurePrivateDirectory(root_ / "link", error));
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(modeOf(target), fs::perms(0755)) << "the link's target is left alone";
    EXPECT_FALSE(isPrivateDirectory(root_ / "link"));

    EXPECT_FALSE(ensurePrivateDirectory(root_ / "file", error));
    EXPECT_EQ(error, std::errc::not_a_directory);
    EXPECT_FALSE(isPrivateDirectory(root_ / "file"));
}

TEST_F(PathsTest, EnsureRefusesAndLeavesAloneAFolderOfAnotherUser) {
    std::error_code error;
    if (::geteuid() != 0) {
        // Without root no other owner can be made; the root folder stands in.
        EXPECT_FALSE(ensurePrivateDirectory("/", error));
        EXPECT_EQ(error, std::errc::operation_not_permitted);
        return;
    }
    const auto foreign = root_ / "foreign";
    fs::create_directory(foreign);
    fs::permissions(foreign, fs::perms(0755));
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ensurePrivateDirectory(foreign, error));
    EXPECT_EQ(error, std::errc::operation_not_permitted);
    EXPECT_EQ(modeOf(foreign), fs::perms(0755));
    EXPECT_FALSE(isPrivateDirectory(foreign));
}

TEST_F(PathsTest, AtomicWriteCreatesAndReplacesPrivately) {
    const auto file = root_ / "settings.json";
    std::error_code error;
    ASSERT_TRUE(writeFileAtomically(file, "{\"a\":1}", error)) << error.message();
    EXPECT_EQ(contents(file), "{\"a\":1}");
    EXPECT_EQ(modeOf(file), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(writeFileAtomically(file, std::string(1 << 20, 'z'), error));
    EXPECT_EQ(contents(file), std::string(1 << 20, 'z'));
    ASSERT_TRUE(writeFileAtomically(file, "", error));
    EXPECT_EQ(contents(file), "");
    EXPECT_EQ(entries(root_), 2u) << "no temporary file is left behind";
}

// Any name the folder takes can be written, the longest included: the temporary name is
// shortened to fit, never through a character.
TEST_F(PathsTest, AtomicWriteTakesTheLongestNames) {
    std::string accented;
    for (int i = 0; i < 127; ++i) {
        accented += "\xC3\xA9"; // é, 254 bytes in all
    }
    for (const std::string& name :
         {std::string(250, 'n'), std::string(NAME_MAX, 'm'), accented, std::string("short")}) {
        SCOPED_TRACE(name.size());
        const auto folder = root_ / ("names-" + std::to_string(name.size()));
        fs::create_directory(folder);
        std::error_code error;
        ASSERT_TRUE(writeFileAtomically(folder / name, "first", error)) << error.message();
        ASSERT_TRUE(writeFileAtomically(folder / name, "second", error)) << error.message();
        EXPECT_EQ(contents(folder / name), "second");
        EXPECT_EQ(entries(folder), 1u) << "no temporary file is left behind";

        const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const auto temporary = createTemporaryFile(opened.get(), name, error);
        ASSERT_TRUE(temporary) << error.message();
        EXPECT_LE(temporary->name.size(), std::size_t{NAME_MAX});
        EXPECT_TRUE(temporary->name.starts_with("."));
        EXPECT_TRUE(isSameFile(opened.get(), temporary->name, temporary->file.get()));
        EXPECT_EQ(modeOf(folder / temporary->name), fs::perms::owner_read | fs::perms::owner_write);
        // A cut never leaves half a character: what is kept of an accented name is whole.
        const std::string kept = temporary->name.substr(1, temporary->name.rfind(".tmp-") - 1);
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
        EXPECT_TRUE(kept.size() == name.size() || (name[kept.size()] & 0xC0) != 0x80);
    }
}

TEST_F(PathsTest, AtomicWriteFailureKeepsTheOldStateAndLeavesNoTemporary) {
    std::error_code error;
    EXPECT_FALSE(writeFileAtomically(root_ / "missing/file", "x", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);

    // A folder in the way: the rename fails after the temporary was written.
    const auto dir = root_ / "box";
    fs::create_directory(dir);
    fs::create_directory(dir / "target");
    EXPECT_FALSE(writeFileAtomically(dir / "target", "x", error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(fs::is_directory(dir / "target"));
    EXPECT_EQ(entries(dir), 1u);
}

} // namespace
} // namespace orlune
