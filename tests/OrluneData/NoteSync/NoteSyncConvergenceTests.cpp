#include "Core/Log/LogCapture.hpp"
#include "OrluneData/NoteSync/NoteSyncRecordingLibrary.hpp"
#include "tests/OrluneData/NoteSync/CloudNoteSyncFixture.hpp"
#include "tests/OrluneData/NoteSync/RecordServiceBackends.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orlune {
namespace {

using namespace cloudsynctest;

// Two machines with their own libraries and journals, one record service (each with its own
// connection to it), as a user with two computers has.
class TwoMachines : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        server = RecordServer::make(GetParam(), dir.path());
        if (!server) {
            GTEST_SKIP() << "no PostgreSQL service";
        }
        a = std::make_unique<Machine>(server->open(), keys, dir.path() / "a", d.executor);
        b = std::make_unique<Machine>(server->open(), keys, dir.path() / "b", d.executor);
        ASSERT_TRUE(d.run(a->engine->enable(true)).isEnabled);
        ASSERT_TRUE(d.run(b->engine->enable(true)).isEnabled);
    }
    NoteSyncTally sync(Machine& m) {
        const NoteSyncOutcome outcome = d.run(m.engine->sync());
        EXPECT_TRUE(outcome.isCompleted());
        if (const auto* c = std::get_if<NoteSyncOutcome::Completed>(&outcome.value())) {
            return c->tally;
        }
        return {};
    }
    std::vector<SyncableNote> contents(Machine& m) {
        std::vector<SyncableNote> out;
        for (const Note& n : d.notes(m)) {
            out.push_back(SyncableNote::from(n));
        }
        std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
        return out;
    }
    void converge() {
        sync(*a);
        sync(*b);
        sync(*a);
        sync(*b);
    }
    // A note made on a and synced to both machines.
    Note sharedNote(std::string title) {
        const Note shared = d.save(*a, newNote(std::move(title), "v0", 100));
        converge();
        return shared;
    }
    // `note` with a new body, saved on `m` as edited at `updated`.
    void edit(Machine& m, Note note, std::string body, double updated) {
        note.body = std::move(body);
        note.updatedAt = at(updated);
        d.save(m, note);
    }

    testsupport::TempDirectory dir{"orlune-two-machines"};
    std::unique_ptr<RecordServer> server;
    // The account's note key, which the user carried from one machine to the other.
    std::shared_ptr<InMemorySecureCredentialStore> keys =
        std::make_shared<InMemorySecureCredentialStore>();
    Driver d;
    std::unique_ptr<Machine> a;
    std::unique_ptr<Machine> b;
};

TEST_P(TwoMachines, EditsAndDeletionsConverge) {
    std::vector<Note> made;
    for (int i = 0; i < 20; ++i) {
        made.push_back(d.save(*a, newNote("note " + std::to_string(i), "text")));
    }
    made.push_back(d.save(*b, newNote("from b", "hello")));
    converge();
    EXPECT_EQ(contents(*a).size(), 21u);
    EXPECT_EQ(contents(*a), contents(*b));

    edit(*b, made[3], "edited on b", 500);
    d.run(a->store->deleteNote(made[5].id));
    converge();
    EXPECT_EQ(contents(*a), contents(*b));
    EXPECT_EQ(contents(*a).size(), 20u);
    EXPECT_EQ(d.run(a->engine->status()).pendingCount, 0);
    EXPECT_EQ(d.run(b->engine->status()).pendingCount, 0);
}

// The application edits machine a's library through its own journaling store while the sync
// tool's engine keeps the same journal: every edit and the deletion reach b, each pushed on the
// version the tool last filed, so no run meets a conflict of this machine's own making.
TEST_P(TwoMachines, TheApplicationAndTheSyncToolShareOneJournal) {
    const auto app = NoteSyncRecordingLibrary::make(a->library, dir.path() / "a", d.executor);
    Note note = newNote("Plan", "v1", 100);
    d.run(app->upsertNote(note));
    EXPECT_EQ(sync(*a).pushed, 1);
    for (const char* body : {"v2", "v3"}) {
        note.body = body;
        note.updatedAt = note.updatedAt.adding(10);
        d.run(app->upsertNote(note));
        const NoteSyncTally tally = sync(*a);
        EXPECT_EQ(tally.pushed, 1) << body;
        EXPECT_EQ(tally.conflictsPreserved, 0) << body;
    }
    sync(*b);
    EXPECT_EQ(contents(*b), contents(*a));
    ASSERT_EQ(contents(*b).size(), 1u);
    EXPECT_EQ(contents(*b)[0].body, "v3");

    d.run(app->deleteNote(note.id));
    EXPECT_EQ(d.run(a->engine->status()).pendingCount, 1);
    sync(*a);
    sync(*b);
    EXPECT_TRUE(contents(*b).empty());
    EXPECT_EQ(d.run(a->engine->status()).pendingCount, 0);
}

TEST_P(TwoMachines, ConcurrentEditGivesOneWinnerAndOneCopyOnBoth) {
    const Note shared = sharedNote("Plan");
    edit(*a, shared, "edited on a", 300);
    edit(*b, shared, "edited on b", 200);
    sync(*a);
    const NoteSyncTally tallyB = sync(*b);
    EXPECT_EQ(tallyB.conflictsPreserved, 1);
    converge();
    const auto onMachineA = contents(*a);
    EXPECT_EQ(onMachineA, contents(*b));
    ASSERT_EQ(onMachineA.size(), 2u);
    int copies = 0;
    for (const SyncableNote& n : onMachineA) {
        if (n.id == shared.id) {
            EXPECT_EQ(n.body, "edited on a");
        } else {
            ++copies;
            EXPECT_EQ(n.body, "edited on b");
            EXPECT_EQ(n.title, "Plan (conflict copy)");
        }
    }
    EXPECT_EQ(copies, 1);
}

TEST_P(TwoMachines, TieOnBothMachinesResolvesAlikeWithOneCopy) {
    const Note shared = sharedNote("Tie");
    edit(*a, shared, "apples", 300);
    edit(*b, shared, "zucchini", 300);
    // Both pull the other's version only through conflicts and later pages.
    converge();
    converge();
    const auto result = contents(*a);
    EXPECT_EQ(result, contents(*b));
    ASSERT_EQ(result.size(), 2u);
    const auto original = std::find_if(result.begin(), result.end(),
                                       [&](const SyncableNote& n) { return n.id == shared.id; });
    EXPECT_EQ(original->body, "zucchini");
}

TEST_P(TwoMachines, DeletionDoesNotEraseAnEditFromTheOtherMachine) {
    const Note shared = sharedNote("Keep");
    edit(*b, shared, "edited on b", 400);
    sync(*b);
    d.run(a->store->deleteNote(shared.id));
    converge();
    const auto result = contents(*a);
    EXPECT_EQ(result, contents(*b));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].body, "edited on b");
}

TEST_P(TwoMachines, DeletedZoneIsRebuiltFromTheMachines) {
    d.save(*a, newNote("one", "1"));
    converge();
    server->deleteZone("OrluneNotes");
    // The old cursor has expired; the feed is read from the start of the new zone. The
    // machines still hold their notes; new edits flow again.
    sync(*a);
    d.save(*b, newNote("two", "2"));
    converge();
    EXPECT_EQ(contents(*a), contents(*b));
    EXPECT_EQ(contents(*a).size(), 2u);
}

TEST_P(TwoMachines, ServerFaultsDeferOrStopAndTheNextRunCatchesUp) {
    using Fault = FaultInjectingCloudRecordService::Fault;
    using Op = FaultInjectingCloudRecordService::Operation;
    d.save(*a, newNote("one", "1"));
    a->service->inject(Op::zoneChanges, Fault::busy);
    NoteSyncOutcome outcome = d.run(a->engine->sync());
    EXPECT_EQ(std::get<NoteSyncOutcome::Deferred>(outcome.value()).reason,
              NoteSyncError::backend("The sync server is busy", true));
    a->service->inject(Op::modifyRecords, Fault::quota);
    outcome = d.run(a->engine->sync());
    EXPECT_EQ(outcome, NoteSyncOutcome::stopped(NoteSyncError::quotaExceeded(), false));
    b->service->inject(Op::zoneChanges, Fault::offline);
    outcome = d.run(b->engine->sync());
    EXPECT_EQ(std::get<NoteSyncOutcome::Deferred>(outcome.value()).reason,
              NoteSyncError::offline());
    converge();
    EXPECT_EQ(contents(*a), contents(*b));
    EXPECT_EQ(contents(*b).size(), 1u);
}

TEST_P(TwoMachines, TheServerHoldsNoReadableNoteText) {
    d.save(*a, newNote("Secret plan", "meet at noon"));
    converge();
    const auto raw = server->open();
    const auto changes = d.run(raw->zoneChanges("OrluneNotes", std::nullopt));
    // The note and the key check, each a sealed value and nothing else.
    ASSERT_EQ(changes.changes.size(), 2u);
    int notes = 0;
    for (const auto& change : changes.changes) {
        const CloudRecord& record = *change.record;
        notes += record.recordType == "OrluneNote" ? 1 : 0;
        ASSERT_EQ(record.encryptedValues.size(), 1u);
        const std::string stored = CloudRecord::encodeValues(record.encryptedValues);
        EXPECT_EQ(stored.find("noon"), std::string::npos);
        EXPECT_EQ(stored.find("Secret"), std::string::npos);
    }
    EXPECT_EQ(notes, 1);
}

// A machine that turned sync on before it had the account's key seals with a key of its own
// (made by a build from before the key check).
// Its records do not hold up the ones after them on the other machines: they wait, kept aside,
// and every run says how many and why. Once it has the key it reads the others' notes, and its
// own edits reach them again.
TEST_P(TwoMachines, NotesSealedWithAnotherKeyWaitWithoutHoldingUpTheRest) {
    const Note first = d.save(*a, newNote("one", "1"));
    converge();
    auto otherKeys = std::make_shared<InMemorySecureCredentialStore>();
    const std::string identity = d.run(server->open()->userRecordName());
    const std::string account = SealingCloudRecordService::keyAccount(identity);
    otherKeys->write(RecordValueSealer::keyText(RecordValueSealer::randomKey()), account);
    auto c = std::make_unique<Machine>(server->open(), otherKeys, dir.path() / "c", d.executor);
    ASSERT_TRUE(d.run(c->engine->enable(true)).isEnabled);
    const Note ownKey = d.save(*c, newNote("sealed with c's own key", "c"));
    const NoteSyncOutcome onC = d.run(c->engine->sync());
    ASSERT_TRUE(onC.isCompleted());
    EXPECT_EQ(std::get<NoteSyncOutcome::Completed>(onC.value()).unreadable,
              (UnreadableNoteCounts{1, 0}));
    const Note after = d.save(*a, newNote("after it", "2"));
    sync(*a);
    const NoteSyncOutcome onB = d.run(b->engine->sync());
    ASSERT_TRUE(onB.isCompleted());
    EXPECT_EQ(std::get<NoteSyncOutcome::Completed>(onB.value()).unreadable,
              (UnreadableNoteCounts{1, 0}));
    EXPECT_EQ(d.run(b->engine->status()).unreadable, (UnreadableNoteCounts{1, 0}));
    const auto onMachineB = contents(*b);
    EXPECT_EQ(onMachineB.size(), 2u);
    EXPECT_TRUE(std::any_of(onMachineB.begin(), onMachineB.end(),
                            [&](const SyncableNote& n) { return n.id == after.id; }));

    // The key is imported on c; a fresh service instance picks it up.
    otherKeys->write(keys->read(account), account);
    c = std::make_unique<Machine>(server->open(), otherKeys, dir.path() / "c", d.executor,
                                  NoteSyncEngine::Limits{50, 20}, c->library);
    sync(*c);
    EXPECT_EQ(contents(*c).size(), 3u);
    // What c sealed with its own key no longer opens anywhere, c included.
    EXPECT_EQ(d.run(c->engine->status()).unreadable, (UnreadableNoteCounts{1, 0}));
    // c's own edit goes over the record only it knew, now under the account's key.
    edit(*c, ownKey, "edited on c", 700);
    sync(*c);
    sync(*b);
    sync(*a);
    EXPECT_EQ(contents(*a), contents(*b));
    sync(*c);
    EXPECT_EQ(contents(*a), contents(*c));
    for (Machine* m : {a.get(), b.get(), c.get()}) {
        EXPECT_EQ(d.run(m->engine->status()).unreadable, UnreadableNoteCounts{});
    }
    (void)first;
}

// The record server stores and orders the records; it cannot decide what a note says. An old
// sealed value replayed as new and a row it empties by itself are refused, logged and counted
// on both machines; a sealed value moved from another note does not open there and waits
// aside. The notes after the tampering still come through.
TEST_P(TwoMachines, ATamperingServerCanNeitherRollBackNorDeleteANote) {
    const auto raw = server->open();
    const std::string zone = "OrluneNotes";
    const auto stored = [&](const Uuid& id) {
        return *d.run(raw->fetchRecords(zone, {id.uuidString()})).at(0).record;
    };
    struct Tamper {
        const char* name;
        // The note, its first sealed record, and another note's current record.
        std::function<void(const Note&, CloudRecord, CloudRecord)> apply;
        int refused;
        UnreadableNoteCounts unreadable;
    };
    const std::vector<Tamper> tampers = {
        {"replayTheFirstVersion",
         [&](const Note& n, CloudRecord first, CloudRecord) {
             first.changeTag = stored(n.id).changeTag;
             d.run(raw->modifyRecords(zone, {first}, {}));
         },
         1,
         {}},
        {"emptyTheRow",
         [&](const Note& n, CloudRecord, CloudRecord) {
             d.run(raw->modifyRecords(zone, {}, {{n.id.uuidString(), stored(n.id).changeTag}}));
         },
         1,
         {}},
        {"moveAnotherNotesRecord",
         [&](const Note& n, CloudRecord, CloudRecord other) {
             other.recordName = n.id.uuidString();
             other.changeTag = stored(n.id).changeTag;
             d.run(raw->modifyRecords(zone, {other}, {}));
         },
         0, UnreadableNoteCounts{0, 1}},
    };
    const Note bystander = sharedNote("bystander");
    for (const Tamper& t : tampers) {
        SCOPED_TRACE(t.name);
        const Note n = sharedNote(t.name);
        const CloudRecord first = stored(n.id);
        edit(*a, n, "second version", 400);
        converge();
        t.apply(n, first, stored(bystander.id));
        const Note after = d.save(*a, newNote(std::string("after ") + t.name, "later"));
        for (Machine* m : {a.get(), b.get()}) {
            LogCapture capture;
            const NoteSyncOutcome outcome = d.run(m->engine->sync());
            ASSERT_TRUE(outcome.isCompleted());
            const auto& completed = std::get<NoteSyncOutcome::Completed>(outcome.value());
            EXPECT_EQ(completed.tally.refused, t.refused);
            EXPECT_EQ(completed.unreadable, t.unreadable);
            EXPECT_EQ(capture.records("sync").size(), static_cast<std::size_t>(t.refused));
            const auto notes = d.notes(*m);
            const auto kept = std::find_if(notes.begin(), notes.end(),
                                           [&](const Note& x) { return x.id == n.id; });
            ASSERT_NE(kept, notes.end());
            EXPECT_EQ(kept->body, "second version");
            EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                                    [&](const Note& x) { return x.id == after.id; }));
        }
    }
}

// A keyring that cannot be asked while `reachable` is false; the keys it holds stay.
class FlakyKeyring final : public SecureCredentialStore {
public:
    explicit FlakyKeyring(std::shared_ptr<SecureCredentialStore> keys)
        : keys_(std::move(keys)) {}
    std::optional<std::string> read(const std::string& account) const override {
        return lookup(account).value;
    }
    void write(const std::optional<std::string>& value, const std::string& account) override {
        if (reachable) {
            keys_->write(value, account);
        }
    }
    Lookup lookup(const std::string& account) const override {
        if (!reachable) {
            return {Lookup::Status::unavailable, std::nullopt, "the keyring daemon is not running"};
        }
        return keys_->lookup(account);
    }
    bool reachable = true;

private:
    std::shared_ptr<SecureCredentialStore> keys_;
};

// The key exists but the keyring is not running: that is no reason to ask the user to sign in
// or to stop syncing. The run waits with the keyring's own reason and goes through once the
// keyring answers again; no second key is made meanwhile.
TEST_P(TwoMachines, AnUnreachableKeyringDefersTheRunWithItsOwnReason) {
    d.save(*a, newNote("one", "1"));
    converge();
    const auto flaky = std::make_shared<FlakyKeyring>(keys);
    auto enabled = std::make_unique<Machine>(server->open(), flaky, dir.path() / "c", d.executor);
    ASSERT_TRUE(d.run(enabled->engine->enable(true)).isEnabled);
    // Started again with the keyring down: this run has not read the key yet.
    Machine c(server->open(), flaky, dir.path() / "c", d.executor, NoteSyncEngine::Limits{50, 20},
              enabled->library);
    enabled.reset();
    flaky->reachable = false;
    const NoteSyncOutcome waiting = d.run(c.engine->sync());
    const auto* deferred = std::get_if<NoteSyncOutcome::Deferred>(&waiting.value());
    ASSERT_NE(deferred, nullptr) << "the run stopped instead of waiting";
    EXPECT_EQ(deferred->reason,
              NoteSyncError::keyringUnavailable("the keyring daemon is not running"));
    EXPECT_EQ(deferred->reason.userMessage(),
              "The keyring cannot be reached: the keyring daemon is not running. Notes will "
              "sync once it answers.");
    EXPECT_TRUE(d.notes(c).empty());

    flaky->reachable = true;
    sync(c);
    EXPECT_EQ(d.notes(c).size(), 1u);
}

// A machine switching sync on without the account's note key finds the key check (or, in a zone
// synced before there was one, sealed notes) and says so; it makes no key of its own, so the
// notes stay under one key. Once the key is imported it reads them all.
TEST_P(TwoMachines, AMachineWithoutTheKeySaysSoInsteadOfMakingASecondKey) {
    d.save(*a, newNote("one", "1"));
    d.save(*b, newNote("two", "2"));
    converge();
    const std::string identity = d.run(server->open()->userRecordName());
    const std::string account = SealingCloudRecordService::keyAccount(identity);
    const auto raw = server->open();
    for (const bool withCheck : {true, false}) {
        SCOPED_TRACE(withCheck ? "with the key check" : "a zone from before the key check");
        if (!withCheck) {
            std::vector<CloudRecordService::Deletion> check = {
                {SealingCloudRecordService::kKeyCheckName, std::nullopt}};
            const auto removed = d.run(raw->modifyRecords("OrluneNotes", {}, check));
            ASSERT_FALSE(removed.deletions.at(0).error.has_value());
        }
        auto ownKeys = std::make_shared<InMemorySecureCredentialStore>();
        const std::filesystem::path folder = dir.path() / (withCheck ? "c" : "d");
        Machine c(server->open(), ownKeys, folder, d.executor);
        try {
            d.run(c.engine->enable(true));
            ADD_FAILURE() << "enabled with a key of its own";
        } catch (const NoteSyncError& e) {
            EXPECT_EQ(e, NoteSyncError::keyFromAnotherMachine());
            EXPECT_EQ(e.userMessage(),
                      "This account's notes are sealed with a key from another machine: import "
                      "it with `orlune-note-sync key import` (`orlune-note-sync key export` "
                      "prints it on that machine), then sync again.");
        }
        EXPECT_FALSE(ownKeys->read(account).has_value());
        EXPECT_FALSE(d.run(c.engine->status()).isEnabled);

        ownKeys->write(keys->read(account), account);
        Machine imported(server->open(), ownKeys, folder, d.executor,
                         NoteSyncEngine::Limits{50, 20}, c.library);
        ASSERT_TRUE(d.run(imported.engine->enable(true)).isEnabled);
        sync(imported);
        EXPECT_EQ(contents(imported), contents(*a));
        EXPECT_EQ(d.run(imported.engine->status()).unreadable, UnreadableNoteCounts{});
    }
    // The machine holding the key left the check again.
    const auto check =
        d.run(raw->fetchRecords("OrluneNotes", {SealingCloudRecordService::kKeyCheckName}));
    EXPECT_TRUE(check.at(0).record.has_value());
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoMachines,
                         ::testing::Values(Backend::sqlite, Backend::postgres), backendName);

} // namespace
} // namespace orlune
