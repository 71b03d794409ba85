// A real writer process is killed with SIGKILL at random moments; every save it acknowledged
// must be in the database afterwards, and the database must be intact.
#include "OrluneData/Sqlite/SqliteDatabase.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "tests/OrluneData/Store/StoreTestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace orlune {
namespace {

using namespace storetest;
using Clock = std::chrono::steady_clock;

struct Acknowledged {
    std::set<std::string> dictations;
    std::set<std::string> unfiled;
    std::optional<long long> noteCounter;

    void take(const std::string& line) {
        if (line.size() < 3) {
            return;
        }
        const std::string value = line.substr(2);
        switch (line[0]) {
        case 'D':
            dictations.insert(value);
            break;
        case 'U':
            unfiled.insert(value);
            break;
        case 'N':
            noteCounter = std::stoll(value);
            break;
        default:
            break;
        }
    }
};

// Reads whole lines from the writer's pipe until `deadline` (or until it closes when none).
class AckReader {
public:
    explicit AckReader(int fd)
        : fd_(fd) {}

    // Returns the number of lines taken; stops early once `enough` lines came (0: no limit).
    int readUntil(std::optional<Clock::time_point> deadline, Acknowledged& into, int enough = 0) {
        int lines = 0;
        for (;;) {
            if (enough > 0 && lines >= enough) {
                return lines;
            }
            int timeout = -1;
            if (deadline) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
                if (left.count() <= 0) {
                    return lines;
                }
                timeout = static_cast<int>(left.count());
            }
            pollfd pfd{fd_, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, timeout);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready == 0) {
                return lines;
            }
            char chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return lines;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = buffer_.find('\n')) != std::string::npos) {
                into.take(buffer_.substr(0, end));
                buffer_.erase(0, end + 1);
                ++lines;
            }
        }
    }

private:
    int fd_;
    std::string buffer_;
};

pid_t startWriter(const std::filesystem::path& folder, const Uuid& noteID, long long counter,
                  int& readEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const std::string writer = ORLUNE_STORE_CRASH_WRITER;
    const std::string folderText = folder.string();
    const std::string noteText = noteID.uuidString();
    const std::string counterText = std::to_string(counter);
    std::vector<char*> argv{
        const_cast<char*>(writer.c_str()), const_cast<char*>(folderText.c_str()),
        const_cast<char*>(noteText.c_str()), const_cast<char*>(counterText.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, writer.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        throw std::runtime_error("posix_spawn failed");
    }
    readEnd = fds[0];
    return pid;
}

TEST(CrashSafetyTests, EveryAcknowledgedSaveSurvivesASigkill) {
    constexpr int kTrials = 24;
    TempDirectory directory;
    const auto folder = directory.path() / "support";
    const Uuid noteID = Uuid::random();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(0, 60);

    Acknowledged acknowledged;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int readEnd = -1;
        const pid_t pid = startWriter(folder, noteID, trial * 1'000'000LL, readEnd);
        AckReader reader(readEnd);
        // Most kills land among the saves; every fourth counts from the start, so it may also
        // hit the opening of the database.
        const bool amongSaves = trial % 4 != 0;
        int lines = 0;
        if (amongSaves) {
            lines = reader.readUntil(Clock::now() + std::chrono::seconds(20), acknowledged, 1);
        }
        lines += reader.readUntil(Clock::now() + std::chrono::milliseconds(killAfterMs(random)),
                                  acknowledged);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Lines already in the pipe were acknowledged before the kill.
        lines += reader.readUntil(std::nullopt, acknowledged);
        ::close(readEnd);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own, status " << status;
        if (amongSaves) {
            ASSERT_GT(lines, 0) << "the writer saved nothing in 20 s";
        }

        if (!std::filesystem::exists(DictationModelContainer::databasePath(folder))) {
            continue;
        }
        SqliteDatabase db = DictationModelContainer::makePersistent(false, folder);
        ASSERT_EQ(db.queryText("PRAGMA integrity_check"), "ok");
        std::map<std::string, bool> filed;
        SqliteStatement rows = db.prepare("SELECT id, folderID IS NOT NULL FROM dictations");
        while (rows.step()) {
            filed[rows.text(0)] = rows.int64(1) != 0;
        }
        for (const auto& id : acknowledged.dictations) {
            ASSERT_EQ(filed.count(id), 1u) << "acknowledged dictation " << id << " was lost";
        }
        for (const auto& id : acknowledged.unfiled) {
            ASSERT_FALSE(filed[id]) << "dictation " << id << " is still in a deleted folder";
        }
        if (acknowledged.noteCounter) {
            SqliteStatement note = db.prepare("SELECT body FROM notes WHERE id = ?1");
            note.bind(1, std::string_view(noteID.uuidString()));
            ASSERT_TRUE(note.step()) << "the acknowledged note was lost";
            EXPECT_GE(std::stoll(note.text(0)), *acknowledged.noteCounter);
        }
    }
    RecordProperty("acknowledgedDictations", static_cast<int>(acknowledged.dictations.size()));
}

} // namespace
} // namespace orlune
