#pragma once

#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Credentials/InMemorySecureCredentialStore.hpp"
#include "Core/NoteSync/NoteSyncEngine.hpp"
#include "OrluneData/CloudRecords/CloudRecordService.hpp"
#include "OrluneData/CloudRecords/FaultInjectingCloudRecordService.hpp"
#include "OrluneData/CloudRecords/SealingCloudRecordService.hpp"
#include "OrluneData/CloudRecords/SqliteCloudRecordService.hpp"
#include "OrluneData/NoteSync/CloudNoteSyncBackend.hpp"
#include "OrluneData/NoteSync/FileNoteSyncJournalStore.hpp"
#include "OrluneData/NoteSync/PrivateCloudNoteDatabase.hpp"
#include "OrluneData/NoteSync/SyncRecordingDictationStore.hpp"
#include "OrluneData/Store/InMemoryDictationStore.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace orlune::cloudsynctest {

inline Date at(double s) {
    return Date::fromSecondsSinceReferenceDate(s);
}

inline SyncableNote content(std::string title, std::string body, double updated = 100) {
    SyncableNote n;
    n.id = Uuid::random();
    n.title = std::move(title);
    n.body = std::move(body);
    n.createdAt = at(10);
    n.updatedAt = at(updated);
    return n;
}

class SystemClock final : public DateProviding {
public:
    Date now() const override { return Date::now(); }
};

// One machine: its own library, journal file and engine, reaching the shared record service
// through the sealing layer (with the account's key from `keys`), the fault decorator and the
// cloud note database.
struct Machine {
    std::shared_ptr<InMemoryDictationStore> library;
    std::shared_ptr<FaultInjectingCloudRecordService> service;
    std::shared_ptr<PrivateCloudNoteDatabase> database;
    std::shared_ptr<FileNoteSyncJournalStore> journal;
    std::shared_ptr<NoteSyncEngine> engine;
    std::shared_ptr<SyncRecordingDictationStore> store;

    // `kept` is the library of an earlier run of this machine, when it restarts.
    Machine(std::shared_ptr<CloudRecordService> records,
            std::shared_ptr<SecureCredentialStore> keys, const std::filesystem::path& folder,
            Executor& executor, NoteSyncEngine::Limits limits = {50, 20},
            std::shared_ptr<InMemoryDictationStore> kept = nullptr)
        : library(kept ? std::move(kept) : std::make_shared<InMemoryDictationStore>())
        , service(std::make_shared<FaultInjectingCloudRecordService>(
              std::make_shared<SealingCloudRecordService>(std::move(records), std::move(keys))))
        , database(std::make_shared<PrivateCloudNoteDatabase>(service, executor))
        , journal(std::make_shared<FileNoteSyncJournalStore>(folder / "NoteSync",
                                                             "note-sync-journal.json")) {
        auto backend = std::make_shared<CloudNoteSyncBackend>(database, 10);
        engine = std::make_shared<NoteSyncEngine>(
            library, backend, journal, std::make_shared<SystemClock>(), limits, executor);
        store = std::make_shared<SyncRecordingDictationStore>(library, engine);
    }
};

// Runs tasks to completion on one manual executor.
struct Driver {
    ManualExecutor executor;

    template <class T>
    T run(Task<T> task) {
        return runUntilIdle(executor, std::move(task));
    }
    std::vector<Note> notes(Machine& m) { return run(m.library->allNotes()); }
    Note save(Machine& m, Note note) {
        run(m.store->upsertNote(note));
        return note;
    }
};

inline Note newNote(std::string title, std::string body, double updated = 100) {
    return content(std::move(title), std::move(body), updated).toNote(std::nullopt);
}

} // namespace orlune::cloudsynctest
