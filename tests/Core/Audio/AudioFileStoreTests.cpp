#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Log/LogCapture.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;

const std::string kName = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.m4a";
const std::string kOtherName = "0A8B1C2D-3E4F-4A5B-8C7D-9E0F1A2B3C4D.m4a";

class AudioFileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orlune-audio-store-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(root_, fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }

    static void writeFile(const fs::path& path, std::size_t bytes) {
        std::ofstream out(path, std::ios::binary);
        out << std::string(bytes, 'a');
    }

    fs::path root_;
};

TEST_F(AudioFileStoreTest, MakesAndLocatesFilenames) {
    AudioFileStore store(root_ / "OrluneAudio");
    const auto id = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(id);
    const std::string name = store.makeFilename(*id);
    EXPECT_EQ(name, kName);
    EXPECT_EQ(name.size(), 40U);
    EXPECT_EQ(store.url(name), root_ / "OrluneAudio" / kName);
    EXPECT_FALSE(fs::exists(root_ / "OrluneAudio"));
}

TEST_F(AudioFileStoreTest, RefusesNamesItDidNotMake) {
    AudioFileStore store(root_ / "OrluneAudio");
    store.ensureDirectory();
    writeFile(root_ / "x.m4a", 10);
    const std::vector<std::string> refused = {
        "../x.m4a",
        "",
        "x.m4a",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
        "e621e1f8-c36c-495a-93fc-0c247a3e6e5f.m4a",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.M4A",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.wav",
        "E621E1F8C36C495A93FC0C247A3E6E5F0000.m4a",
        "../21E1F8-C36C-495A-93FC-0C247A3E6E5F.m4a",
        "/E621E1F8-C36C-495A-93FC-0C247A3E6E5.m4a",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.m4a/",
    };
    for (const std::string& name : refused) {
        EXPECT_FALSE(AudioFileStore::isAcceptedFilename(name)) << name;
        EXPECT_EQ(store.url(name), fs::path()) << name;
        const RecordedAudio audio{name, {}};
        EXPECT_FALSE(store.fileExists(audio)) << name;
        store.delete_(audio);
    }
    EXPECT_TRUE(fs::exists(root_ / "x.m4a"));
    EXPECT_TRUE(AudioFileStore::isAcceptedFilename(kName));
}

TEST_F(AudioFileStoreTest, ExistsAndDeletes) {
    AudioFileStore store(root_ / "OrluneAudio");
    const RecordedAudio shortTake = RecordedAudio::fromSeconds(kName, 1.5);
    const RecordedAudio longTake = RecordedAudio::fromSeconds(kName, 90);
    EXPECT_FALSE(store.fileExists(shortTake));

    store.ensureDirectory();
    writeFile(store.url(kName), 100);
    EXPECT_TRUE(store.fileExists(shortTake));
    EXPECT_TRUE(store.fileExists(longTake));

    store.delete_(shortTake);
    EXPECT_FALSE(store.fileExists(longTake));
    // Already gone: nothing changes and nothing is reported.
    store.delete_(shortTake);
    EXPECT_TRUE(fs::is_directory(store.directory()));
}

TEST_F(AudioFileStoreTest, EnsureDirectoryIsPrivateAndIdempotent) {
    AudioFileStore store(root_ / "a" / "b" / "OrluneAudio");
    EXPECT_TRUE(store.ensureDirectory());
    EXPECT_TRUE(store.ensureDirectory());
    ASSERT_TRUE(fs::is_directory(store.directory()));
    EXPECT_EQ(fs::status(store.directory()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(AudioFileStoreTest, RemoveAllCountsEntriesAndKeepsTheFolder) {
    AudioFileStore store(root_ / "OrluneAudio");
    EXPECT_EQ(store.removeAll(), 0);

    store.ensureDirectory();
    writeFile(store.url(kName), 10);
    writeFile(store.url(kOtherName), 10);
    writeFile(store.directory() / ".hidden", 10);
    fs::create_directories(store.directory() / "sub" / "deeper");
    writeFile(store.directory() / "sub" / "deeper" / "inner", 10);

    EXPECT_EQ(store.removeAll(), 4);
    EXPECT_TRUE(fs::is_directory(store.directory()));
    EXPECT_TRUE(fs::is_empty(store.directory()));
}

TEST_F(AudioFileStoreTest, RemoveAllNeverFollowsLinksOut) {
    AudioFileStore store(root_ / "OrluneAudio");
    store.ensureDirectory();
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    writeFile(outside / "keep", 10);
    fs::create_directory_symlink(outside, store.directory() / "linkToFolder");
    fs::create_symlink(outside / "keep", store.directory() / kName);

    EXPECT_EQ(store.removeAll(), 2);
    EXPECT_TRUE(fs::exists(outside / "keep"));
    EXPECT_TRUE(fs::is_empty(store.directory()));
}

TEST_F(AudioFileStoreTest, RemoveOfALinkRemovesOnlyTheLink) {
    AudioFileStore store(root_ / "OrluneAudio");
    store.ensureDirectory();
    writeFile(root_ / "target", 10);
    fs::create_symlink(root_ / "target", store.directory() / kName);
    fs::create_symlink(root_ / "missing", store.directory() / kOtherName);

    EXPECT_TRUE(store.fileExists({kOtherName, {}})) << "a dangling link is still an item";
    store.delete_({kName, {}});
    EXPECT_FALSE(store.fileExists({kName, {}}));
    EXPECT_TRUE(fs::exists(root_ / "target"));
}

TEST_F(AudioFileStoreTest, RefusesALinkedAudioFolder) {
    const fs::path real = root_ / "real";
    fs::create_directories(real);
    writeFile(real / kName, 1000);
    fs::create_directory_symlink(real, root_ / "OrluneAudio");
    AudioFileStore store(root_ / "OrluneAudio");

    EXPECT_FALSE(store.ensureDirectory());
    EXPECT_FALSE(store.fileExists({kName, {}}));
    EXPECT_EQ(store.totalBytes(), 0);
    EXPECT_EQ(store.removeAll(), 0);
    store.delete_({kName, {}});
    EXPECT_TRUE(fs::exists(real / kName));
    EXPECT_TRUE(fs::is_symlink(root_ / "OrluneAudio"));
}

// Only a real folder of this user's, closed to others, may take recordings.
TEST_F(AudioFileStoreTest, EnsureDirectorySaysWhetherTheFolderIsPrivate) {
    struct Case {
        std::string label;
        std::function<void(const fs::path&)> prepare;
        bool privateAfter;
    };
    const bool root = ::geteuid() == 0;
    const std::vector<Case> cases{
        {"missing", [](const fs::path&) {}, true},
        {"open to others",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms(0777));
         },
         true},
        {"a link to a private folder",
         [](const fs::path& folder) {
             fs::create_directory(folder.string() + "-real");
             fs::permissions(folder.string() + "-real", fs::perms(0700));
             fs::create_directory_symlink(folder.string() + "-real", folder);
         },
         false},
        {"a file", [](const fs::path& folder) { writeFile(folder, 10); }, false},
        {"another user's",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms(0700));
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.label == "another user's" && !root) {
            continue; // only root can give a folder away
        }
        const fs::path folder = root_ / (c.label + " OrluneAudio");
        c.prepare(folder);
        AudioFileStore store(folder);
        EXPECT_EQ(store.ensureDirectory(), c.privateAfter);
        if (c.privateAfter) {
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
            EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        }
    }
}

// A tree deeper than any stack (made by someone who can write the folder) is removed as far as
// the bound goes, without a crash, on a thread with a small stack; the takes beside it go.
TEST_F(AudioFileStoreTest, RemovalOfADeepTreeNeedsNoDeepStack) {
    AudioFileStore store(root_ / "OrluneAudio");
    ASSERT_TRUE(store.ensureDirectory());
    writeFile(store.url(kName), 10);
    fs::create_directories(store.directory() / "shallow" / "a" / "b");
    writeFile(store.directory() / "shallow" / "a" / "b" / "inner", 10);
    {
        // Made level by level on descriptors: the path is longer than PATH_MAX.
        int level = ::open(store.directory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(level, 0);
        for (int depth = 0; depth < 3000 && level >= 0; ++depth) {
            const char* name = depth == 0 ? "deep" : "d";
            ASSERT_EQ(::mkdirat(level, name, 0700), 0);
            const int next = ::openat(level, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(level);
            level = next;
        }
        ASSERT_GE(level, 0);
        ::close(level);
    }

    // 128 KiB of stack: plenty for a walk of its own, far too little for one frame per level.
    std::int64_t removed = -1;
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, 128 * 1024), 0);
    struct Job {
        AudioFileStore* store;
        std::int64_t* removed;
    } job{&store, &removed};
    pthread_t thread{};
    ASSERT_EQ(::pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      auto* j = static_cast<Job*>(argument);
                      *j->removed = j->store->removeAll();
                      return nullptr;
                  },
                  &job),
              0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);

    EXPECT_EQ(removed, 2) << "the take and the shallow folder";
    EXPECT_FALSE(store.fileExists({kName, {}}));
    EXPECT_FALSE(fs::exists(store.directory() / "shallow"));
    EXPECT_TRUE(fs::exists(store.directory() / "deep"));
    // rm walks any depth; the fixture's own clean-up does not.
    EXPECT_EQ(std::system(("rm -rf '" + root_.string() + "'").c_str()), 0);
}

TEST_F(AudioFileStoreTest, TotalBytesSumsTopLevelEntries) {
    AudioFileStore store(root_ / "OrluneAudio");
    EXPECT_EQ(store.totalBytes(), 0);
    store.ensureDirectory();
    EXPECT_EQ(store.totalBytes(), 0);

    writeFile(store.url(kName), 1000);
    writeFile(store.url(kOtherName), 2500);
    EXPECT_EQ(store.totalBytes(), 3500);

    // A sub-folder adds its own size only, not its contents.
    fs::create_directory(store.directory() / "sub");
    writeFile(store.directory() / "sub" / "big", 100000);
    struct stat folder {};
    ASSERT_EQ(::lstat((store.directory() / "sub").c_str(), &folder), 0);
    EXPECT_EQ(store.totalBytes(), 3500 + folder.st_size);
}

TEST_F(AudioFileStoreTest, SharedOperationsOverTheStore) {
    AudioFileStore store(root_ / "OrluneAudio");
    store.ensureDirectory();
    writeFile(store.url(kName), 1000);
    writeFile(store.url(kOtherName), 2500);

    EXPECT_FALSE(store.hasAudioFile(std::nullopt));
    EXPECT_TRUE(store.hasAudioFile(RecordedAudio{kName, {}}));
    EXPECT_FALSE(store.hasAudioFile(RecordedAudio{"../" + kName, {}}));

    ThreadPool background(1);
    EXPECT_EQ(runBlocking(store.totalBytesInBackground(background)), 3500);
}

TEST_F(AudioFileStoreTest, UnreadableFolderCountsAsEmpty) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    AudioFileStore store(root_ / "OrluneAudio");
    store.ensureDirectory();
    writeFile(store.url(kName), 10);
    fs::permissions(store.directory(), fs::perms::none);
    EXPECT_EQ(store.totalBytes(), 0);
    EXPECT_EQ(store.removeAll(), 0);
    fs::permissions(store.directory(), fs::perms::owner_all);
}

TEST_F(AudioFileStoreTest, DefaultFolderIsInTheDataFolder) {
    const LogCapture capture;
    AudioFileStore store = AudioFileStore::makeDefault([this] { return root_ / "data"; });
    EXPECT_EQ(store.directory(), root_ / "data" / "OrluneAudio");
    EXPECT_TRUE(capture.records("AudioFileStore").empty());
}

TEST_F(AudioFileStoreTest, FallsBackToThePrivateTemporaryFolder) {
    const testsupport::ScopedEnvironment runtime({{"XDG_RUNTIME_DIR", root_.string()}});

    const LogCapture capture;
    AudioFileStore store = AudioFileStore::makeDefault(
        []() -> fs::path { throw std::runtime_error("no home folder"); });
    EXPECT_EQ(store.directory(), AppPaths::temporary() / "OrluneAudio");
    EXPECT_TRUE(capture.contains("AudioFileStore",
                                 "Data directory unavailable; falling back to temporary "
                                 "directory (audio may be purged early)"));
    EXPECT_FALSE(fs::exists(store.directory()));

    EXPECT_TRUE(store.ensureDirectory());
    EXPECT_EQ(fs::status(AppPaths::temporary()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_TRUE(fs::is_directory(store.directory()));

    // Another user's folder in its place is refused: nothing is created inside it.
    if (::geteuid() == 0) {
        store.delete_({kName, {}});
        fs::remove(store.directory());
        ASSERT_EQ(::chown(AppPaths::temporary().c_str(), 65534, 65534), 0);
        EXPECT_FALSE(store.ensureDirectory());
        EXPECT_FALSE(fs::exists(store.directory()));
    }
}

} // namespace
} // namespace orlune
