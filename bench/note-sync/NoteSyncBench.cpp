// Note sync figures against the PostgreSQL server of scripts/services/postgres.sh
// (ORLUNE_TEST_POSTGRES_URL and ORLUNE_TEST_POSTGRES_PASSWORD): a first sync that uploads a
// library of 10,000 notes, and an incremental sync of 100 edits in libraries of 1,000 and
// 10,000 notes. Each reports its time and the requests it sent to the server; the requests of
// the incremental sync must not grow with the library.
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Credentials/InMemorySecureCredentialStore.hpp"
#include "Core/NoteSync/NoteSyncEngine.hpp"
#include "OrluneData/CloudRecords/FaultInjectingCloudRecordService.hpp"
#include "OrluneData/CloudRecords/PostgresCloudRecordService.hpp"
#include "OrluneData/CloudRecords/SealingCloudRecordService.hpp"
#include "OrluneData/NoteSync/CloudNoteSyncBackend.hpp"
#include "OrluneData/NoteSync/FileNoteSyncJournalStore.hpp"
#include "OrluneData/NoteSync/PrivateCloudNoteDatabase.hpp"
#include "OrluneData/NoteSync/SyncRecordingDictationStore.hpp"
#include "OrluneData/Store/InMemoryDictationStore.hpp"
#include "bench/Support/ScratchFolder.hpp"

#include <benchmark/benchmark.h>

#include <libpq-fe.h>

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
    if (!url || !password) {
        return std::nullopt;
    }
    std::string schema = "bench_" + Uuid::random().uuidString().substr(0, 8);
    for (char& c : schema) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const char* keys[] = {"dbname", "password", nullptr};
    const char* values[] = {url, password, nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    PQclear(PQexec(conn, ("CREATE SCHEMA " + schema).c_str()));
    PQfinish(conn);
    const std::string connection = std::string(url) + "&options=-csearch_path%3D" + schema;
    // The owner's one-time set-up of the tables.
    PostgresCloudRecordService::setUp({connection, std::string(password)});
    return std::make_pair(connection, std::string(password));
}

struct BenchMachine {
    ThreadPool pool{1};
    bench::ScratchFolder folder;
    std::shared_ptr<InMemoryDictationStore> library = std::make_shared<InMemoryDictationStore>();
    std::shared_ptr<FaultInjectingCloudRecordService> counted;
    std::shared_ptr<NoteSyncEngine> engine;
    std::shared_ptr<SyncRecordingDictationStore> store;

    explicit BenchMachine(const std::pair<std::string, std::string>& server) {
        PostgresCloudRecordService::Options options;
        options.connection = server.first;
        options.password = server.second;
        auto records = std::make_shared<PostgresCloudRecordService>(options);
        counted = std::make_shared<FaultInjectingCloudRecordService>(
            std::make_shared<SealingCloudRecordService>(
                records, std::make_shared<InMemorySecureCredentialStore>()));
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

// One timed sync per iteration, on a machine of its own against a fresh schema: `prepare` fills
// the machine untimed; the counter is the requests of the timed sync alone.
template <class Prepare>
void measureSync(benchmark::State& state, Prepare prepare) {
    int requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto server = freshServer();
        if (!server) {
            state.SkipWithError("no PostgreSQL service (scripts/services/postgres.sh)");
            return;
        }
        BenchMachine m(*server);
        prepare(m);
        const int before = m.requests();
        state.ResumeTiming();
        m.syncOrThrow();
        state.PauseTiming();
        requests = m.requests() - before;
        state.ResumeTiming();
    }
    state.counters["requests"] = requests;
}

void BM_FirstSync(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    measureSync(state, [count](BenchMachine& m) {
        for (int i = 0; i < count; ++i) {
            runBlocking(m.library->upsertNote(sample(i)));
        }
        runBlocking(m.engine->enable(true));
    });
}
BENCHMARK(BM_FirstSync)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IncrementalSync(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    measureSync(state, [count](BenchMachine& m) {
        std::vector<Note> notes;
        for (int i = 0; i < count; ++i) {
            notes.push_back(sample(i));
            runBlocking(m.library->upsertNote(notes.back()));
        }
        runBlocking(m.engine->enable(true));
        m.syncOrThrow();
        // The echo of the upload.
        m.syncOrThrow();
        for (int i = 0; i < 100; ++i) {
            Note edited = notes[static_cast<std::size_t>(i * (count / 100))];
            edited.body += " Edited.";
            edited.updatedAt = edited.updatedAt.adding(60);
            runBlocking(m.store->upsertNote(edited));
        }
    });
}
BENCHMARK(BM_IncrementalSync)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace orlune

BENCHMARK_MAIN();
