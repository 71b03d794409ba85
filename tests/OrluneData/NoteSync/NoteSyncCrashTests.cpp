#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "tests/OrluneData/NoteSync/CloudNoteSyncFixture.hpp"
#include "tests/OrluneData/NoteSync/RecordServiceBackends.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>

namespace orlune {
namespace {

using namespace cloudsynctest;

// A machine whose library and journal are files, so that it can be killed and started again.
struct DiskMachine {
    std::shared_ptr<SqliteDictationStore> library;
    std::shared_ptr<NoteSyncEngine> engine;
    std::shared_ptr<SyncRecordingDictationStore> store;

    DiskMachine(std::shared_ptr<CloudRecordService> records,
                std::shared_ptr<SecureCredentialStore> keys, const std::filesystem::path& folder,
                Executor& executor)
        : library(std::make_shared<SqliteDictationStore>(
              DictationModelContainer::makePersistent(false, folder / "support"), executor)) {
        auto sealed = std::make_shared<SealingCloudRecordService>(std::move(records), keys);
        auto database = std::make_shared<PrivateCloudNoteDatabase>(sealed, executor);
        auto backend = std::make_shared<CloudNoteSyncBackend>(database, 4);
        auto journal = std::make_shared<FileNoteSyncJournalStore>(folder / "NoteSync",
                                                                  "note-sync-journal.json");
        engine = std::make_shared<NoteSyncEngine>(library, backend, journal,
                                                  std::make_shared<SystemClock>(),
                                                  NoteSyncEngine::Limits{4, 50}, executor);
        store = std::make_shared<SyncRecordingDictationStore>(library, engine);
    }
};

// A note's body says which edit it is: "edit N", N counting up across all lives of the machine.
long editNumber(const Note& note) {
    return std::stol(note.body.substr(note.body.rfind(' ') + 1));
}

constexpr int kNotes = 6;

// The machine's life until it is killed: edits notes and syncs, telling the test on `out` each
// edit once it is saved ("E id n") and, after a completed run with nothing left to push, every
// note the run reported synced ("S id n"). Never returns.
[[noreturn]] void liveUntilKilled(const std::function<std::shared_ptr<CloudRecordService>()>& open,
                                  std::shared_ptr<SecureCredentialStore> keys,
                                  const std::filesystem::path& folder, unsigned seed, int out) {
    const auto say = [out](const std::string& line) {
        const std::string text = line + "\n";
        if (::write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            ::_exit(3);
        }
    };
    try {
        Driver d;
        DiskMachine m(open(), std::move(keys), folder, d.executor);
        std::vector<Note> notes = d.run(m.library->allNotes());
        long next = 0;
        for (const Note& n : notes) {
            next = std::max(next, editNumber(n) + 1);
        }
        std::mt19937 random(seed);
        while (static_cast<int>(notes.size()) < kNotes) {
            notes.push_back(newNote("note", "edit " + std::to_string(next++)));
            d.run(m.store->upsertNote(notes.back()));
            say("E " + notes.back().id.uuidString() + " " + std::to_string(next - 1));
        }
        while (true) {
            for (int i = 0; i < 1 + static_cast<int>(random() % 3); ++i) {
                Note& n = notes[random() % notes.size()];
                n.body = "edit " + std::to_string(next++);
                n.updatedAt = Date::now();
                d.run(m.store->upsertNote(n));
                say("E " + n.id.uuidString() + " " + std::to_string(next - 1));
            }
            const NoteSyncOutcome outcome = d.run(m.engine->sync());
            if (outcome == NoteSyncOutcome::disabled()) {
                say("D");
            }
            if (outcome.isCompleted() && d.run(m.engine->status()).pendingCount == 0) {
                for (const Note& n : d.run(m.library->allNotes())) {
                    say("S " + n.id.uuidString() + " " + std::to_string(editNumber(n)));
                }
            }
        }
    } catch (const std::exception& e) {
        say(std::string("X ") + e.what());
    }
    ::_exit(2);
}

struct Told {
    // The highest edit of each note the machine said it saved, and said was synced.
    std::map<Uuid, long> saved;
    std::map<Uuid, long> synced;
    std::vector<std::string> failures;
};

// Reads what the machine says until it has said `lines` lines, then kills it where it is.
void killAfter(pid_t child, int in, int lines, Told& told) {
    FILE* stream = ::fdopen(in, "r");
    char buffer[512];
    for (int said = 0; said < lines && std::fgets(buffer, sizeof buffer, stream); ++said) {
        std::istringstream line(buffer);
        std::string kind, id;
        long n = 0;
        line >> kind >> id >> n;
        const auto note = Uuid::parse(id);
        if ((kind == "E" || kind == "S") && note) {
            long& highest = (kind == "E" ? told.saved : told.synced)[*note];
            highest = std::max(highest, n);
        } else {
            told.failures.push_back(buffer);
        }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::fclose(stream);
}

std::map<Uuid, long> editsIn(Driver& d, DictationStore& library) {
    std::map<Uuid, long> out;
    for (const Note& n : d.run(library.allNotes())) {
        out[n.id] = editNumber(n);
    }
    return out;
}

// A machine killed at random points while it edits and syncs, and started again each time: no
// edit it saved is lost, no note it reported synced is missing from the server (another machine
// reads at least that edit), and once it runs to the end both machines hold the same notes.
class KilledMachine : public ::testing::TestWithParam<Backend> {};

TEST_P(KilledMachine, NeverLosesAnEditNorReportsOneSyncedThatTheServerLacks) {
    testsupport::TempDirectory dir("orlune-note-sync-crash");
    const auto server = RecordServer::make(GetParam(), dir.path());
    if (!server) {
        GTEST_SKIP() << "no PostgreSQL service";
    }
    // The killed machine opens its own connections, with no keyring to ask after the fork.
    std::function<std::shared_ptr<CloudRecordService>()> open;
    if (GetParam() == Backend::postgres) {
        PostgresCloudRecordService::Options options;
        options.connection = server->connection();
        options.password = std::getenv("ORLUNE_TEST_POSTGRES_PASSWORD");
        options.pageSize = 5;
        open = [options] { return std::make_shared<PostgresCloudRecordService>(options); };
    } else {
        open = [&server] { return server->open(5); };
    }
    Driver d;
    auto keys = std::make_shared<InMemorySecureCredentialStore>();
    Machine b(server->open(), keys, dir.path() / "b", d.executor);
    ASSERT_TRUE(d.run(b.engine->enable(true)).isEnabled);
    {
        DiskMachine a(open(), keys, dir.path() / "a", d.executor);
        ASSERT_TRUE(d.run(a.engine->enable(true)).isEnabled);
    }

    Told told;
    std::mt19937 random(std::random_device{}());
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const unsigned seed = random();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            liveUntilKilled(open, keys, dir.path() / "a", seed, pipe[1]);
        }
        ::close(pipe[1]);
        killAfter(child, pipe[0], 1 + static_cast<int>(random() % 60), told);
        ASSERT_TRUE(told.failures.empty()) << told.failures.front();

        // Every saved edit is in the killed machine's library.
        Driver check;
        {
            DiskMachine a(open(), keys, dir.path() / "a", check.executor);
            const auto kept = editsIn(check, *a.library);
            for (const auto& [id, n] : told.saved) {
                ASSERT_TRUE(kept.contains(id)) << id.uuidString();
                EXPECT_GE(kept.at(id), n) << "an edit saved before the kill was lost";
            }
        }
        // Every note reported synced is on the server, at that edit or a later one.
        EXPECT_TRUE(d.run(b.engine->sync()).isCompleted());
        const auto onServer = editsIn(d, *b.library);
        for (const auto& [id, n] : told.synced) {
            ASSERT_TRUE(onServer.contains(id)) << id.uuidString();
            EXPECT_GE(onServer.at(id), n) << "reported synced, but the server lacks it";
        }
    }
    EXPECT_FALSE(told.saved.empty());
    EXPECT_FALSE(told.synced.empty());

    // Started once more and left to finish: the two machines converge on every edit.
    DiskMachine a(open(), keys, dir.path() / "a", d.executor);
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(d.run(a.engine->sync()).isCompleted());
        EXPECT_TRUE(d.run(b.engine->sync()).isCompleted());
    }
    EXPECT_EQ(d.run(a.engine->status()).pendingCount, 0);
    const auto onA = editsIn(d, *a.library);
    EXPECT_EQ(onA, editsIn(d, *b.library));
    for (const auto& [id, n] : told.saved) {
        EXPECT_GE(onA.at(id), n);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, KilledMachine,
                         ::testing::Values(Backend::sqlite, Backend::postgres), backendName);

} // namespace
} // namespace orlune
