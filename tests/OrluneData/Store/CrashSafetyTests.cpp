// A real writer process is killed with SIGKILL at random moments; every save it acknowledged
// must be in the database afterwards, and the database must be intact.
#include "OrluneData/Sqlite/SqliteDatabase.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "tests/OrluneData/Store/StoreTestSupport.hpp"
#include "tests/Support/Process/PipedChild.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>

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
        testsupport::PipedChild writer(
            ORLUNE_STORE_CRASH_WRITER,
            {folder.string(), noteID.uuidString(), std::to_string(trial * 1'000'000LL)});
        const auto take = [&acknowledged](const std::string& line) { acknowledged.take(line); };
        // Most kills land among the saves; every fourth counts from the start, so it may also
        // hit the opening of the database.
        const bool amongSaves = trial % 4 != 0;
        int lines = 0;
        if (amongSaves) {
            lines = writer.readLines(Clock::now() + std::chrono::seconds(20), take, 1);
        }
        lines +=
            writer.readLines(Clock::now() + std::chrono::milliseconds(killAfterMs(random)), take);
        const int status = writer.killAndWait();
        // Lines already in the pipe were acknowledged before the kill.
        lines += writer.readLines(std::nullopt, take);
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
