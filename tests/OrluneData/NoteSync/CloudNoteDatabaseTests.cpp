#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Log/LogCapture.hpp"
#include "tests/OrluneData/NoteSync/CloudNoteSyncFixture.hpp"
#include "tests/OrluneData/NoteSync/RecordServiceBackends.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orlune {
namespace {

using namespace cloudsynctest;
using Fault = FaultInjectingCloudRecordService::Fault;
using Op = FaultInjectingCloudRecordService::Operation;

struct DatabaseFixture : ::testing::TestWithParam<Backend> {
    testsupport::TempDirectory dir{"orlune-cloud-db"};
    ManualExecutor executor;
    std::unique_ptr<RecordServer> server;
    std::shared_ptr<CloudRecordService> raw;
    std::shared_ptr<FaultInjectingCloudRecordService> faults;
    std::shared_ptr<PrivateCloudNoteDatabase> db;

    void SetUp() override {
        server = RecordServer::make(GetParam(), dir.path());
        if (!server) {
            GTEST_SKIP() << "no PostgreSQL service";
        }
        raw = server->open(3);
        faults = std::make_shared<FaultInjectingCloudRecordService>(raw);
        db = std::make_shared<PrivateCloudNoteDatabase>(faults, executor);
    }

    template <class T>
    T run(Task<T> task) {
        return runUntilIdle(executor, std::move(task));
    }
    std::vector<CloudNoteWriteResult> write(std::vector<CloudNoteWrite> writes) {
        return run(db->write(std::move(writes)));
    }
    std::string saveNew(const SyncableNote& n) {
        const auto results = write({{n.id, n, std::nullopt}});
        return std::get<CloudNoteWriteResult::Saved>(results.at(0).value()).version;
    }
    RemoteNoteChanges fetchAll() {
        RemoteNoteChanges all;
        std::optional<std::vector<std::uint8_t>> cursor;
        while (true) {
            RemoteNoteChanges page = run(db->fetchChanges(cursor));
            all.records.insert(all.records.end(), page.records.begin(), page.records.end());
            all.unreadable.insert(all.unreadable.end(), page.unreadable.begin(),
                                  page.unreadable.end());
            all.refused += page.refused;
            all.cursor = page.cursor;
            if (!page.hasMore) {
                return all;
            }
            cursor = page.cursor;
        }
    }
};

TEST_P(DatabaseFixture, EmptyWriteTouchesNothing) {
    EXPECT_TRUE(write({}).empty());
    EXPECT_EQ(faults->calls(Op::saveZone), 0);
    EXPECT_EQ(faults->calls(Op::modifyRecords), 0);
}

TEST_P(DatabaseFixture, FilesArePrivate) {
    struct stat folder {};
    struct stat file {};
    if (GetParam() != Backend::sqlite) {
        GTEST_SKIP() << "no local file";
    }
    ASSERT_EQ(::stat((dir.path() / "server").c_str(), &folder), 0);
    ASSERT_EQ(::stat((dir.path() / "server" / "notes.sqlite").c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    // Private from its creation on, whatever the umask.
    const mode_t old = ::umask(0);
    const auto fresh = dir.path() / "fresh" / "records.sqlite";
    SqliteCloudRecordService another(fresh);
    ::umask(old);
    ASSERT_EQ(::stat(fresh.parent_path().c_str(), &folder), 0);
    ASSERT_EQ(::stat(fresh.c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST_P(DatabaseFixture, ConditionalSaves) {
    SyncableNote n = content("t", "b");
    const std::string v1 = saveNew(n);
    // A save without an expected version over an existing record: the server's content.
    SyncableNote other = n;
    other.body = "other";
    auto r = write({{n.id, other, std::nullopt}});
    const auto& changed = std::get<CloudNoteWriteResult::ServerRecordChanged>(r.at(0).value());
    EXPECT_EQ(changed.record.content, n);
    EXPECT_EQ(changed.record.version, v1);
    EXPECT_EQ(changed.record.serial, 1);
    // The current tag updates in place and gives a new tag, one serial further.
    r = write({{n.id, other, v1, 1}});
    const auto& saved = std::get<CloudNoteWriteResult::Saved>(r.at(0).value());
    EXPECT_NE(saved.version, v1);
    EXPECT_EQ(saved.serial, 2);
    // A stale tag never overwrites.
    r = write({{n.id, n, v1}});
    EXPECT_TRUE(std::holds_alternative<CloudNoteWriteResult::ServerRecordChanged>(r.at(0).value()));
    // A record the server no longer holds was not deleted by any machine (that takes a sealed
    // tombstone): the content is saved anew, past the serial the writer acknowledged.
    const SyncableNote gone = content("g", "g");
    r = write({{gone.id, gone, std::string("tag"), 4}});
    EXPECT_EQ(std::get<CloudNoteWriteResult::Saved>(r.at(0).value()).serial, 5);
    EXPECT_EQ(run(db->fetchNotes({gone.id})).records.at(0).content, gone);
}

TEST_P(DatabaseFixture, RawBodyIsRemovedAndOtherKeysSurvive) {
    SyncableNote n = content("t", "b");
    n.rawBody = "raw";
    const std::string v1 = saveNew(n);
    // A key of a later version of the application.
    auto fetched = run(raw->fetchRecords("OrluneNotes", {n.id.uuidString()}));
    CloudRecord record = *fetched.at(0).record;
    record.encryptedValues["color"] = std::string("blue");
    const auto modified = run(raw->modifyRecords("OrluneNotes", {record}, {}));
    const std::string v2 = *modified.saves.at(0).saved->changeTag;
    n.rawBody.reset();
    write({{n.id, n, v2}});
    fetched = run(raw->fetchRecords("OrluneNotes", {n.id.uuidString()}));
    EXPECT_FALSE(fetched.at(0).record->encryptedValues.contains("rawBody"));
    EXPECT_TRUE(fetched.at(0).record->encryptedValues.contains("color"));
    (void)v1;
}

TEST_P(DatabaseFixture, DeletionsOrderAndMissingRecords) {
    const SyncableNote a = content("a", "a");
    const std::string va = saveNew(a);
    const SyncableNote missing = content("m", "m");
    const SyncableNote fresh = content("f", "f");
    const SyncableNote stale = content("s", "s");
    saveNew(stale);
    const auto r = write({{fresh.id, fresh, std::nullopt},
                          {a.id, std::nullopt, va},
                          {stale.id, stale, std::nullopt},
                          {missing.id, std::nullopt, std::nullopt}});
    ASSERT_EQ(r.size(), 4u);
    // A deletion is a sealed tombstone with a version of its own.
    const auto& deleted = std::get<CloudNoteWriteResult::Saved>(r[0].value());
    EXPECT_EQ(deleted.noteID, a.id);
    EXPECT_NE(deleted.version, va);
    EXPECT_EQ(deleted.serial, 2);
    EXPECT_EQ(r[1], CloudNoteWriteResult::saved(missing.id, "deleted"));
    EXPECT_TRUE(std::holds_alternative<CloudNoteWriteResult::ServerRecordChanged>(r[2].value()));
    EXPECT_TRUE(std::holds_alternative<CloudNoteWriteResult::Saved>(r[3].value()));
}

// A deletion based on an old version does not erase a newer edit: the server's record returns.
TEST_P(DatabaseFixture, StaleDeletionBecomesAConflict) {
    SyncableNote n = content("t", "b");
    const std::string v1 = saveNew(n);
    SyncableNote edited = n;
    edited.body = "edited elsewhere";
    write({{n.id, edited, v1}});
    const auto r = write({{n.id, std::nullopt, v1}});
    const auto& changed = std::get<CloudNoteWriteResult::ServerRecordChanged>(r.at(0).value());
    EXPECT_EQ(changed.record.content->body, "edited elsewhere");
}

TEST_P(DatabaseFixture, FeedPagesCursorsAndForeignRecords) {
    std::vector<SyncableNote> notes;
    for (int i = 0; i < 5; ++i) {
        notes.push_back(content("n" + std::to_string(i), "b"));
        saveNew(notes.back());
    }
    CloudRecord foreign;
    foreign.recordType = "Other";
    foreign.recordName = Uuid::random().uuidString();
    run(raw->modifyRecords("OrluneNotes", {foreign}, {}));
    const auto first = run(db->fetchNotes({notes[0].id})).records.at(0).version;
    write({{notes[0].id, std::nullopt, first}});
    const RemoteNoteChanges all = fetchAll();
    // Five notes and one deletion; the foreign record is not a note; the deleted note shows
    // once, as its deletion.
    ASSERT_EQ(all.records.size(), 5u);
    EXPECT_TRUE(all.records.back().isDeletion());
    EXPECT_EQ(all.records.back().noteID, notes[0].id);
    // Random bytes start over.
    const RemoteNoteChanges restart = run(db->fetchChanges(std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(restart.records.size(), 3u);
    EXPECT_TRUE(restart.hasMore);
    // Nothing new after the last cursor.
    EXPECT_TRUE(run(db->fetchChanges(all.cursor)).records.empty());
}

// A note record that cannot be read is listed apart and never holds up the records after it;
// asked for by id, it is still unreadable, and a note without a record is neither.
TEST_P(DatabaseFixture, AnUnreadableNoteDoesNotHoldUpTheFeed) {
    const SyncableNote first = content("first", "b");
    saveNew(first);
    CloudRecord broken;
    broken.recordType = "OrluneNote";
    broken.recordName = Uuid::random().uuidString();
    broken.encryptedValues["title"] = std::string("no dates");
    run(raw->modifyRecords("OrluneNotes", {broken}, {}));
    const SyncableNote after = content("after", "b");
    saveNew(after);
    const RemoteNoteChanges all = fetchAll();
    ASSERT_EQ(all.records.size(), 2u);
    EXPECT_EQ(all.records[0].noteID, first.id);
    EXPECT_EQ(all.records[1].noteID, after.id);
    ASSERT_EQ(all.unreadable.size(), 1u);
    EXPECT_EQ(all.unreadable[0], (UnreadableNoteRecord{*Uuid::parse(broken.recordName),
                                                       UnreadableNoteReason::damaged}));
    EXPECT_TRUE(run(db->fetchChanges(all.cursor)).records.empty());

    const Uuid none = Uuid::random();
    const RemoteNoteChanges asked =
        run(db->fetchNotes({*Uuid::parse(broken.recordName), after.id, none}));
    EXPECT_EQ(asked.unreadable, all.unreadable);
    ASSERT_EQ(asked.records.size(), 1u);
    EXPECT_EQ(asked.records[0].content, after);
}

// Only a sealed tombstone deletes a note: a row the server emptied by itself is refused.
TEST_P(DatabaseFixture, DeletionsAreTombstonesAndAServersOwnDeletionIsRefused) {
    const SyncableNote kept = content("kept", "b");
    const std::string tag = saveNew(kept);
    const SyncableNote gone = content("gone", "b");
    const std::string goneTag = saveNew(gone);
    write({{gone.id, std::nullopt, goneTag, 1}});
    run(raw->modifyRecords("OrluneNotes", {}, {{kept.id.uuidString(), tag}}));
    LogCapture capture;
    const RemoteNoteChanges all = fetchAll();
    EXPECT_EQ(all.refused, 1);
    ASSERT_EQ(all.records.size(), 1u);
    EXPECT_EQ(all.records[0].noteID, gone.id);
    EXPECT_TRUE(all.records[0].isDeletion());
    EXPECT_EQ(all.records[0].serial, 2);
    ASSERT_EQ(capture.records("sync").size(), 1u);
    EXPECT_NE(capture.records("sync")[0].message.find(kept.id.uuidString()), std::string::npos);
    // The tombstone keeps nothing of the note.
    const auto stored = run(raw->fetchRecords("OrluneNotes", {gone.id.uuidString()}));
    EXPECT_EQ(stored.at(0).record->encryptedValues.size(), 2u);
    // Deleting it again is done already.
    const auto again = write({{gone.id, std::nullopt, std::nullopt}});
    EXPECT_EQ(std::get<CloudNoteWriteResult::Saved>(again.at(0).value()).version,
              all.records[0].version);
}

// A write over a record this machine cannot read goes ahead only where the writer acknowledged
// that very version.
TEST_P(DatabaseFixture, WritesOverAnUnreadableRecord) {
    run(raw->saveZone("OrluneNotes"));
    const SyncableNote n = content("t", "b");
    CloudRecord broken;
    broken.recordType = "OrluneNote";
    broken.recordName = n.id.uuidString();
    broken.encryptedValues["title"] = std::string("no dates");
    const auto saved = run(raw->modifyRecords("OrluneNotes", {broken}, {}));
    const std::string tag = *saved.saves.at(0).saved->changeTag;
    auto r = write({{n.id, n, std::string("another")}});
    EXPECT_EQ(std::get<CloudNoteWriteResult::Failed>(r.at(0).value()).error,
              NoteSyncError::backend("the server's copy of this note is damaged", true));
    r = write({{n.id, n, tag, 3}});
    EXPECT_EQ(std::get<CloudNoteWriteResult::Saved>(r.at(0).value()).serial, 4);
    EXPECT_EQ(run(db->fetchNotes({n.id})).records.at(0).content, n);
}

// A zone deleted on the server is made again rather than reported as expired forever.
TEST_P(DatabaseFixture, DeletedZoneIsCreatedAgain) {
    const SyncableNote n = content("t", "b");
    saveNew(n);
    const RemoteNoteChanges before = run(db->fetchChanges(std::nullopt));
    server->deleteZone("OrluneNotes");
    EXPECT_THROW(run(db->fetchChanges(before.cursor)), NoteSyncError);
    // The next fetch saves the zone again; the old cursor belongs to its former life.
    EXPECT_THROW(run(db->fetchChanges(before.cursor)), NoteSyncError);
    EXPECT_TRUE(run(db->fetchChanges(std::nullopt)).records.empty());
    EXPECT_EQ(saveNew(content("x", "y")).empty(), false);
}

TEST_P(DatabaseFixture, InjectedFaultsMapToSyncErrors) {
    run(db->fetchChanges(std::nullopt));
    struct Case {
        Fault fault;
        NoteSyncError error;
    };
    const std::vector<Case> cases = {
        {Fault::busy, NoteSyncError::backend("The sync server is busy", true)},
        {Fault::offline, NoteSyncError::offline()},
        {Fault::expiredToken, NoteSyncError::cursorExpired()},
        {Fault::zoneDeleted, NoteSyncError::cursorExpired()},
        {Fault::quota, NoteSyncError::quotaExceeded()},
    };
    for (const Case& c : cases) {
        faults->inject(Op::zoneChanges, c.fault);
        try {
            run(db->fetchChanges(std::nullopt));
            ADD_FAILURE() << "no error";
        } catch (const NoteSyncError& e) {
            EXPECT_EQ(e, c.error) << e.what();
        }
    }
    EXPECT_EQ(PrivateCloudNoteDatabase::syncError(std::make_exception_ptr(CloudRecordError(7, ""))),
              NoteSyncError::backend("The sync server is busy", true));
    EXPECT_EQ(PrivateCloudNoteDatabase::syncError(std::make_exception_ptr(CloudRecordError(2, ""))),
              NoteSyncError::backend("The sync server made only part of the change", false));
    EXPECT_EQ(
        PrivateCloudNoteDatabase::syncError(std::make_exception_ptr(CloudRecordError(26, ""))),
        NoteSyncError::cursorExpired());
}

TEST_P(DatabaseFixture, PerRecordFaults) {
    SyncableNote n = content("t", "b");
    const std::string v1 = saveNew(n);
    faults->inject(Op::modifyRecords, Fault::staleTag);
    auto r = write({{n.id, n, v1}});
    EXPECT_TRUE(std::holds_alternative<CloudNoteWriteResult::ServerRecordChanged>(r.at(0).value()));
    faults->inject(Op::modifyRecords, Fault::missing);
    r = write({{n.id, n, v1}});
    const auto& failed = std::get<CloudNoteWriteResult::Failed>(r.at(0).value());
    EXPECT_EQ(failed.error, NoteSyncError::backend(
                                "The sync server has no such record: injected: missing", false));
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseFixture,
                         ::testing::Values(Backend::sqlite, Backend::postgres), backendName);

// A password in the connection string is refused before anything is sent: it belongs in the
// Secret Service.
TEST(PostgresConnection, PasswordInTheStringIsRefused) {
    for (const char* connection : {"postgresql://user:secret@127.0.0.1:1/db",
                                   "host=127.0.0.1 port=1 password=secret dbname=db"}) {
        PostgresCloudRecordService::Options options;
        options.connection = connection;
        EXPECT_THROW(PostgresCloudRecordService service(options), std::invalid_argument);
    }
    PostgresCloudRecordService::Options unreachable;
    unreachable.connection = "postgresql://user@127.0.0.1:1/db?connect_timeout=2";
    try {
        PostgresCloudRecordService service(unreachable);
        ADD_FAILURE();
    } catch (const CloudRecordError& e) {
        EXPECT_EQ(PrivateCloudNoteDatabase::syncError(std::make_exception_ptr(e)),
                  NoteSyncError::offline());
    }
}

// The connection string decides TLS: verified against the server's certificate it connects,
// against another authority it refuses to.
TEST(PostgresConnection, TlsAsTheConnectionStringSays) {
    const char* tls = std::getenv("ORLUNE_TEST_POSTGRES_TLS_URL");
    const char* password = std::getenv("ORLUNE_TEST_POSTGRES_PASSWORD");
    if (!tls || !password) {
        if (testsupport::keyringRequired()) {
            FAIL() << "the PostgreSQL service is not running";
        }
        GTEST_SKIP() << "no PostgreSQL service";
    }
    ManualExecutor executor;
    const std::string schema = cloudsynctest::freshSchema("tls");
    cloudsynctest::setUpSchemaAsOwner(schema);
    PostgresCloudRecordService::Options options;
    options.connection = std::string(tls) + "&options=-csearch_path%3D" + schema;
    options.password = password;
    // Over TLS the password goes only into SCRAM bound to the channel, which the server offers.
    auto service = std::make_shared<PostgresCloudRecordService>(options);
    EXPECT_EQ(runUntilIdle(executor, service->userRecordName()).rfind("orlune_test:", 0), 0u);

    std::string other = tls;
    other = other.substr(0, other.find("sslrootcert=")) + "sslrootcert=" + ORLUNE_SOURCE_DIR +
            "/tests/OrluneData/NoteSync/other-authority.pem";
    options.connection = other;
    EXPECT_THROW(PostgresCloudRecordService refused(options), CloudRecordError);
}

class BlockingService final : public CloudRecordService {
public:
    CompletionSource<void> gate;
    Task<AccountStatus> accountStatus() override { co_return AccountStatus::available; }
    Task<std::string> userRecordName() override {
        co_await gate.completion();
        co_return "user";
    }
    Task<void> saveZone(std::string) override { co_return; }
    Task<std::vector<FetchedRecord>> fetchRecords(std::string, std::vector<std::string>) override {
        co_return {};
    }
    Task<ModifyResult> modifyRecords(std::string, std::vector<CloudRecord>,
                                     std::vector<Deletion>) override {
        co_return {};
    }
    Task<ZoneChanges> zoneChanges(std::string, std::optional<std::vector<std::uint8_t>>) override {
        co_return {};
    }
};

// Cancellation reaches the caller as cancellation, never as a mapped server error.
TEST(PrivateCloudNoteDatabaseCancel, CancellationIsNotMapped) {
    ManualExecutor executor;
    auto service = std::make_shared<BlockingService>();
    auto db = std::make_shared<PrivateCloudNoteDatabase>(service, executor);
    Handle<std::string> call = spawn(executor, db->accountIdentity());
    executor.runUntilIdle();
    call.cancel();
    executor.runUntilIdle();
    EXPECT_THROW(call.take(), Cancelled);
}

} // namespace
} // namespace orlune
