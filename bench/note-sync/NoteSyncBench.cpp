// Note sync figures on both record services: the PostgreSQL server of
// scripts/services/postgres.sh (the account ORLUNE_TEST_POSTGRES_URL and _PASSWORD, set up by
// the database's owner, ORLUNE_TEST_POSTGRES_OWNER_URL and _PASSWORD) and a SQLite file. A first
// sync that uploads a library of 10,000 notes, the first sync of a second machine that brings them
// down, and an incremental sync of 100 edits in libraries of 1,000 and 10,000 notes, the library in
// SQLite as in the app. Each reports its time, the requests it sent to the server and the growth of
// the resident memory over the timed sync (peakGrowthMB: the high-water mark above what was
// resident before it); the incremental sync's time, requests and memory must not grow with the
// library. Run one benchmark per process (--benchmark_filter) for the process's own peakRSSMB to
// mean the run.
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Credentials/InMemorySecureCredentialStore.hpp"
#include "Core/NoteSync/NoteSyncEngine.hpp"
#include "OrluneData/CloudRecords/FaultInjectingCloudRecordService.hpp"
#include "OrluneData/CloudRecords/PostgresCloudRecordService.hpp"
#include "OrluneData/CloudRecords/SealingCloudRecordService.hpp"
#include "OrluneData/CloudRecords/SqliteCloudRecordService.hpp"
#include "OrluneData/NoteSync/CloudNoteSyncBackend.hpp"
#include "OrluneData/NoteSync/FileNoteSyncJournalStore.hpp"
#include "OrluneData/NoteSync/PrivateCloudNoteDatabase.hpp"
#include "OrluneData/NoteSync/SyncRecordingDictationStore.hpp"
#include "OrluneData/Sqlite/SqliteTransaction.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/EntityColumns.hpp"
#include "OrluneData/Store/NoteEntity.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "bench/Support/PeakMemory.hpp"
#include "bench/Support/ScratchFolder.hpp"

#include <benchmark/benchmark.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace orlune {
namespace {

using Op = FaultInjectingCloudRecordService::Operation;

class WallClock final : public DateProviding {
public:
    Date now() const override { return Date::now(); }
};

// A connection string with a schema of its own on the benchmark server, or none.
std::optional<std::pair<std::string, std::string>> freshServer() {
    const char* url = std::getenv("ORLUNE_TEST_POSTGRES_URL");
    const char* password = std::getenv("ORLUNE_TEST_POSTGRES_PASSWORD");
    const char* ownerURL = std::getenv("ORLUNE_TEST_POSTGRES_OWNER_URL");
    const char* ownerPassword = std::getenv("ORLUNE_TEST_POSTGRES_OWNER_PASSWORD");
    if (!url || !password || !ownerURL || !ownerPassword) {
        return std::nullopt;
    }
    std::string schema = "bench_" + Uuid::random().uuidString().substr(0, 8);
    for (char& c : schema) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto inSchema = [&schema](const char* base) {
        return std::string(base) + "&options=-csearch_path%3D" + schema;
    };
    // The owner's one-time set-up of the tables, and the account added to the group.
    const char* keys[] = {"dbname", "password", nullptr};
    const char* values[] = {ownerURL, ownerPassword, nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    PQclear(PQexec(
        conn,
        ("CREATE SCHEMA " + schema + "; GRANT USAGE ON SCHEMA " + schema + " TO PUBLIC").c_str()));
    PostgresCloudRecordService::setUp({inSchema(ownerURL), std::string(ownerPassword)});
    PQclear(PQexec(conn, "GRANT orlune_note_sync TO orlune_test"));
    PQfinish(conn);
    return std::make_pair(inSchema(url), std::string(password));
}

enum class Backend { postgres = 0, sqlite = 1 };

// Where a machine's records go: a fresh schema on the PostgreSQL server, or a SQLite file.
struct Server {
    Backend backend = Backend::sqlite;
    std::pair<std::string, std::string> postgres;
    std::filesystem::path sqlite;

    std::shared_ptr<CloudRecordService> open() const {
        if (backend == Backend::sqlite) {
            return std::make_shared<SqliteCloudRecordService>(sqlite);
        }
        PostgresCloudRecordService::Options options;
        options.connection = postgres.first;
        options.password = postgres.second;
        return std::make_shared<PostgresCloudRecordService>(options);
    }
};

Note sample(int i);

// Stores the notes in the library under `support` in one transaction: the figures are about
// syncing, not about filling.
void fillLibrary(const std::filesystem::path& support, const std::vector<Note>& notes) {
    SqliteDatabase db = DictationModelContainer::makePersistent(false, support);
    SqliteTransaction transaction(db);
    SqliteStatement insert =
        db.prepare(EntityColumns::upsertSql(NoteEntity::kTable, NoteEntity::kColumns));
    for (const Note& n : notes) {
        NoteEntity(n).bind(insert);
        insert.run();
        insert.reset();
    }
    transaction.commit();
}

// Brings the server's statistics up to date, as its autovacuum does on a running server: a
// schema filled seconds ago has none, and without them the planner may pick the feed's index
// for a lookup by name.
void analyze(const std::pair<std::string, std::string>& server) {
    const char* keys[] = {"dbname", "password", nullptr};
    const char* values[] = {server.first.c_str(), server.second.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    PQclear(PQexec(conn, "ANALYZE orlune_cloud_records"));
    PQfinish(conn);
}

// Moves what the write-ahead log holds into the SQLite file, as its automatic checkpoints do on
// a library at rest: a log full of the filling's pages would otherwise be checkpointed inside
// the timed sync, whatever it does itself.
void checkpoint(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

struct BenchMachine {
    ThreadPool pool{1};
    bench::ScratchFolder folder;
    std::shared_ptr<SqliteDictationStore> library;
    std::shared_ptr<FaultInjectingCloudRecordService> counted;
    std::shared_ptr<NoteSyncEngine> engine;
    std::shared_ptr<SyncRecordingDictationStore> store;

    Server server;
    std::shared_ptr<SecureCredentialStore> keys;

    // A machine of its own server unless given one (a SQLite server then lives in the folder of
    // the machine that made it), with its own note key unless given the keys.
    BenchMachine(Server given, const std::vector<Note>& notes,
                 std::shared_ptr<SecureCredentialStore> sharedKeys = nullptr)
        : server(std::move(given))
        , keys(sharedKeys ? std::move(sharedKeys)
                          : std::make_shared<InMemorySecureCredentialStore>()) {
        fillLibrary(folder.path() / "support", notes);
        library = std::make_shared<SqliteDictationStore>(
            DictationModelContainer::makePersistent(false, folder.path() / "support"), pool);
        if (server.backend == Backend::sqlite && server.sqlite.empty()) {
            server.sqlite = folder.path() / "server" / "records.sqlite";
        }
        counted = std::make_shared<FaultInjectingCloudRecordService>(
            std::make_shared<SealingCloudRecordService>(server.open(), keys));
        auto database = std::make_shared<PrivateCloudNoteDatabase>(counted, pool);
        auto backend = std::make_shared<CloudNoteSyncBackend>(database, 500);
        auto journal = std::make_shared<FileNoteSyncJournalStore>(folder.path() / "NoteSync",
                                                                  "note-sync-journal.json");
        engine = std::make_shared<NoteSyncEngine>(library, backend, journal,
                                                  std::make_shared<WallClock>(),
                                                  NoteSyncEngine::Limits{500, 100}, pool);
        store = std::make_shared<SyncRecordingDictationStore>(library, engine);
    }

    int requests() const {
        int total = 0;
        for (const Op op : {Op::accountStatus, Op::userRecordName, Op::saveZone, Op::fetchRecords,
                            Op::modifyRecords, Op::zoneChanges}) {
            total += counted->calls(op);
        }
        return total;
    }
    void syncOrThrow() {
        const NoteSyncOutcome outcome = runBlocking(engine->sync());
        if (!outcome.isCompleted()) {
            throw std::runtime_error("the sync did not complete");
        }
    }
};

Note sample(int i) {
    Note n;
    n.id = Uuid::random();
    n.title = "Meeting notes " + std::to_string(i);
    n.body = "Check the churn figures again before the board meeting on Thursday; "
             "ask Dana about the hiring plan and the office move.";
    n.createdAt = Date::fromSecondsSinceReferenceDate(700'000'000.0 + i);
    n.updatedAt = n.createdAt;
    return n;
}

std::vector<Note> sampleNotes(int count) {
    std::vector<Note> notes;
    notes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        notes.push_back(sample(i));
    }
    return notes;
}

// One timed sync per iteration, against a fresh server: `prepare` makes and fills the machine
// untimed; the counters are the requests and the memory growth of the timed sync.
// The time is the sync's alone: making and removing the machine is not in it.
template <class Prepare>
void measureSync(benchmark::State& state, int count, Prepare prepare) {
    int requests = 0;
    double growth = 0;
    for (auto _ : state) {
        Server server;
        server.backend = static_cast<Backend>(state.range(0));
        if (server.backend == Backend::postgres) {
            const auto postgres = freshServer();
            if (!postgres) {
                state.SkipWithError("no PostgreSQL service (scripts/services/postgres.sh)");
                return;
            }
            server.postgres = *postgres;
        }
        std::vector<Note> notes = sampleNotes(count);
        // Whatever else `prepare` made lives as long as the machine it returns.
        std::vector<std::unique_ptr<BenchMachine>> others;
        const std::unique_ptr<BenchMachine> timed = prepare(server, notes, others);
        BenchMachine& m = *timed;
        notes = {};
        if (server.backend == Backend::postgres) {
            analyze(server.postgres);
        } else {
            checkpoint(m.server.sqlite);
        }
        checkpoint(DictationModelContainer::databasePath(m.folder.path() / "support"));
        const int before = m.requests();
        const double resident = bench::PeakMemory::currentMegabytes();
        bench::PeakMemory::reset();
        const auto start = std::chrono::steady_clock::now();
        m.syncOrThrow();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        growth = bench::PeakMemory::megabytes() - resident;
        requests = m.requests() - before;
    }
    state.counters["requests"] = requests;
    state.counters["peakGrowthMB"] = growth;
    state.counters["peakRSSMB"] = bench::PeakMemory::megabytes();
}

void BM_FirstSync(benchmark::State& state) {
    measureSync(state, static_cast<int>(state.range(1)),
                [](const Server& server, const std::vector<Note>& notes, auto&) {
                    auto m = std::make_unique<BenchMachine>(server, notes);
                    runBlocking(m->engine->enable(true));
                    return m;
                });
}
BENCHMARK(BM_FirstSync)
    ->ArgNames({"backend", "notes"})
    ->Args({0, 10'000})
    ->Args({1, 10'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The first sync of a second machine: 10,000 notes another machine uploaded come down into an
// empty library.
void BM_FirstPull(benchmark::State& state) {
    measureSync(state, static_cast<int>(state.range(1)),
                [](const Server& server, const std::vector<Note>& notes,
                   std::vector<std::unique_ptr<BenchMachine>>& others) {
                    auto uploader = std::make_unique<BenchMachine>(server, notes);
                    runBlocking(uploader->engine->enable(true));
                    uploader->syncOrThrow();
                    auto m = std::make_unique<BenchMachine>(uploader->server, std::vector<Note>{},
                                                            uploader->keys);
                    runBlocking(m->engine->enable(true));
                    others.push_back(std::move(uploader));
                    return m;
                });
}
BENCHMARK(BM_FirstPull)
    ->ArgNames({"backend", "notes"})
    ->Args({0, 10'000})
    ->Args({1, 10'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_IncrementalSync(benchmark::State& state) {
    const int count = static_cast<int>(state.range(1));
    measureSync(state, count, [count](const Server& server, const std::vector<Note>& notes, auto&) {
        auto m = std::make_unique<BenchMachine>(server, notes);
        runBlocking(m->engine->enable(true));
        m->syncOrThrow();
        // The echo of the upload.
        m->syncOrThrow();
        for (int i = 0; i < 100; ++i) {
            Note edited = notes[static_cast<std::size_t>(i * (count / 100))];
            edited.body += " Edited.";
            edited.updatedAt = edited.updatedAt.adding(60);
            runBlocking(m->store->upsertNote(edited));
        }
        return m;
    });
}
BENCHMARK(BM_IncrementalSync)
    ->ArgNames({"backend", "notes"})
    ->Args({0, 1'000})
    ->Args({0, 10'000})
    ->Args({1, 1'000})
    ->Args({1, 10'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
} // namespace orlune

BENCHMARK_MAIN();
