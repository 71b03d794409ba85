#include "Core/Async/Handle.hpp"
#include "Core/Log/LogCapture.hpp"
#include "Core/NoteSync/NoteSyncMerge.hpp"
#include "tests/Core/NoteSync/NoteSyncFakes.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using namespace notesynctest;

const NoteSyncOutcome::Deferred& deferredOf(const NoteSyncOutcome& o) {
    return std::get<NoteSyncOutcome::Deferred>(o.value());
}
const NoteSyncTally& tallyOf(const NoteSyncOutcome& o) {
    return std::get<NoteSyncOutcome::Completed>(o.value()).tally;
}

Bytes cursorOf(int page) {
    return Bytes{static_cast<std::uint8_t>(page)};
}

RemoteNoteRecord remoteNote(const Note& base, std::string body, double updated,
                            std::string version) {
    SyncableNote content = SyncableNote::from(base);
    content.body = std::move(body);
    content.updatedAt = at(updated);
    return RemoteNoteRecord{base.id, content, std::move(version)};
}

TEST(NoteSyncEngineSetup, LimitsAreRaisedToOne) {
    EngineFixture f({0, -3});
    EXPECT_EQ(f.engine->batchSize(), 1);
    EXPECT_EQ(f.engine->maxRounds(), 1);
}

TEST(NoteSyncEngineSetup, DisabledNeverCallsTheBackend) {
    EngineFixture f;
    EXPECT_EQ(f.status(), NoteSyncStatus::disabled());
    EXPECT_EQ(f.sync(), NoteSyncOutcome::disabled());
    EXPECT_EQ(f.backend->scopeCalls, 0);
    EXPECT_TRUE(f.backend->fetches.empty());
}

TEST(NoteSyncEngineSetup, EnableClaimsOrLeavesUnscopedNotes) {
    for (const bool claim : {true, false}) {
        EngineFixture f;
        for (const char* t : {"a", "b", "c"}) {
            f.store->put(note(t));
        }
        const NoteSyncStatus status = f.enable(claim);
        EXPECT_TRUE(status.isEnabled);
        EXPECT_EQ(status.scope, "scope-A");
        EXPECT_EQ(status.pendingCount, claim ? 3 : 0);
    }
}

TEST(NoteSyncEngineSetup, EnableFailureChangesNothing) {
    EngineFixture f;
    f.backend->scopeError = NoteSyncError::accountUnavailable();
    EXPECT_THROW(f.enable(), NoteSyncError);
    EXPECT_EQ(f.status(), NoteSyncStatus::disabled());
    EXPECT_FALSE(f.journal->text.has_value());
}

TEST(NoteSyncEngineSetup, StatusCountsAnUnreadableLibraryAsEmpty) {
    EngineFixture f;
    f.store->put(note("a"));
    f.enable();
    f.store->failAllNotes = true;
    const NoteSyncStatus status = f.status();
    EXPECT_TRUE(status.isEnabled);
    EXPECT_EQ(status.pendingCount, 0);
}

TEST(NoteSyncEngineSetup, DisableKeepsTheRest) {
    EngineFixture f;
    f.enable();
    EXPECT_TRUE(f.sync().isCompleted());
    f.run(f.engine->disable());
    const NoteSyncStatus status = f.status();
    EXPECT_FALSE(status.isEnabled);
    EXPECT_EQ(status.lastSyncedAt, f.clock->value);
    EXPECT_FALSE(f.journal->stored().activeScope.has_value());
}

TEST(NoteSyncEngineRecording, FailedWriteUndoesOnlyItsOwnEntry) {
    EngineFixture f;
    f.enable();
    const Note n = note("a");
    f.store->failSave = true;
    auto s = f.store;
    EXPECT_THROW(
        f.run(f.engine->recordChange(n, std::nullopt, [s, n] { return s->upsertNote(n); })),
        StoreFailure);
    EXPECT_FALSE(f.journal->stored().mutations.contains(n.id));

    // Another note recorded while the failing write waits stays in the journal and its file.
    f.store->failSave = false;
    const Note other = note("other");
    f.store->saveGate.emplace();
    auto gate = *f.store->saveGate;
    auto failing = [s, n]() -> Task<void> { return s->upsertNote(n); };
    Handle<void> first = spawn(f.executor, f.engine->recordChange(n, std::nullopt, failing));
    f.executor.runUntilIdle();
    f.save(other);
    f.store->failSave = true;
    gate.resolve();
    f.executor.runUntilIdle();
    EXPECT_THROW(first.take(), StoreFailure);
    const NoteSyncJournal stored = f.journal->stored();
    EXPECT_FALSE(stored.mutations.contains(n.id));
    EXPECT_TRUE(stored.mutations.contains(other.id));
}

TEST(NoteSyncEngineRecording, UnsavedJournalIsNotReportedAsSynced) {
    EngineFixture f;
    f.enable();
    f.journal->failSave = true;
    const Note n = note("a");
    f.save(n);
    EXPECT_TRUE(f.store->notes.contains(n.id));
    const NoteSyncOutcome outcome = f.sync();
    ASSERT_FALSE(outcome.isCompleted());
    EXPECT_EQ(deferredOf(outcome).reason,
              NoteSyncError::backend("The sync journal could not be saved", true));
    EXPECT_FALSE(f.status().lastSyncedAt.has_value());
    f.journal->failSave = false;
    EXPECT_TRUE(f.sync().isCompleted());
    EXPECT_EQ(f.status().pendingCount, 0);
}

TEST(NoteSyncEngineRun, SecondRunIsRefusedWhileTheFirstWaits) {
    EngineFixture f;
    f.store->put(note("a"));
    f.enable();
    f.backend->fetchGate.emplace();
    auto gate = *f.backend->fetchGate;
    Handle<NoteSyncOutcome> first = spawn(f.executor, f.engine->sync());
    f.executor.runUntilIdle();
    const NoteSyncOutcome second = f.sync();
    EXPECT_EQ(second, NoteSyncOutcome::deferred(
                          1, NoteSyncError::backend("A sync is already running", true)));
    EXPECT_FALSE(f.status().lastFailure.has_value());
    gate.resolve();
    f.executor.runUntilIdle();
    EXPECT_EQ(tallyOf(first.take()).pushed, 1);
}

TEST(NoteSyncEngineRun, AccountChangeSwitchesSyncOff) {
    EngineFixture f;
    f.enable();
    f.backend->scope = "scope-B";
    EXPECT_EQ(f.sync(), NoteSyncOutcome::stopped(NoteSyncError::accountChanged(), true));
    const NoteSyncStatus status = f.status();
    EXPECT_FALSE(status.isEnabled);
    EXPECT_EQ(status.lastFailure, NoteSyncError::accountChanged());
    EXPECT_EQ(f.sync(), NoteSyncOutcome::disabled());
}

TEST(NoteSyncEngineRun, UnavailableAccountStops) {
    EngineFixture f;
    f.enable();
    f.backend->scopeError = NoteSyncError::accountUnavailable();
    EXPECT_EQ(f.sync(), NoteSyncOutcome::stopped(NoteSyncError::accountUnavailable(), false));
}

TEST(NoteSyncEngineRun, OfflineOnTheSecondPageKeepsTheFirst) {
    EngineFixture f;
    f.enable();
    const Note remote = note("remote");
    f.backend->onFetch = [&](const std::optional<Bytes>& cursor) -> RemoteNoteChanges {
        if (!cursor) {
            return {{remoteNote(remote, "r", 100, "t1")}, cursorOf(1), true};
        }
        throw NoteSyncError::offline();
    };
    const NoteSyncOutcome outcome = f.sync();
    EXPECT_EQ(deferredOf(outcome).reason, NoteSyncError::offline());
    EXPECT_TRUE(f.store->notes.contains(remote.id));
    EXPECT_EQ(f.journal->stored().cursors.at("scope-A"), cursorOf(1));
    EXPECT_FALSE(f.status().lastSyncedAt.has_value());
}

TEST(NoteSyncEngineRun, ExpiredStoredCursorRereadsFromTheStart) {
    for (const int rounds : {1, 3}) {
        SCOPED_TRACE(rounds);
        EngineFixture f({10, rounds});
        f.enable();
        f.run(f.engine->disable());
        // A stored cursor from an earlier run.
        NoteSyncJournal j = f.journal->stored();
        j.cursors["scope-A"] = cursorOf(9);
        j.activeScope = "scope-A";
        f.journal->text = encodeJsonText(j);
        f.rebuild({10, rounds});
        f.store->put(note("local"));
        f.save(note("pending"));
        f.backend->onFetch = [](const std::optional<Bytes>& cursor) -> RemoteNoteChanges {
            if (cursor) {
                throw NoteSyncError::cursorExpired();
            }
            return {{}, cursorOf(1), false};
        };
        const NoteSyncOutcome outcome = f.sync();
        ASSERT_TRUE(outcome.isCompleted());
        EXPECT_EQ(f.backend->fetches.size(), rounds == 1 ? 1u : 2u);
        EXPECT_EQ(f.backend->pushes.size(), 1u);
        const auto cursors = f.journal->stored().cursors;
        EXPECT_EQ(cursors.contains("scope-A"), rounds != 1);
    }
}

TEST(NoteSyncEngineRun, ExpiredWithoutACursorDefers) {
    EngineFixture f;
    f.enable();
    f.backend->onFetch = [](const std::optional<Bytes>&) -> RemoteNoteChanges {
        throw NoteSyncError::cursorExpired();
    };
    EXPECT_EQ(deferredOf(f.sync()).reason, NoteSyncError::cursorExpired());
}

TEST(NoteSyncEngineRun, MaxRoundsBoundsThePullAndTheNextRunContinues) {
    EngineFixture f({10, 2});
    f.enable();
    f.backend->onFetch = [](const std::optional<Bytes>& cursor) -> RemoteNoteChanges {
        const int page = cursor ? (*cursor)[0] : 0;
        return {{}, cursorOf(page + 1), page + 1 < 5};
    };
    EXPECT_TRUE(f.sync().isCompleted());
    EXPECT_EQ(f.backend->fetches.size(), 2u);
    EXPECT_EQ(f.journal->stored().cursors.at("scope-A"), cursorOf(2));
    EXPECT_TRUE(f.sync().isCompleted());
    EXPECT_EQ(f.backend->fetches[2], cursorOf(2));
}

// A run that used up its rounds before the last change went out is not complete: it says how
// many wait, and the next run sends them.
TEST(NoteSyncEngineRun, BatchesAndRounds) {
    for (const int rounds : {3, 2}) {
        SCOPED_TRACE(rounds);
        EngineFixture f({2, rounds});
        f.enable();
        for (int i = 0; i < 5; ++i) {
            f.save(note("n" + std::to_string(i)));
        }
        const NoteSyncOutcome outcome = f.sync();
        std::vector<std::size_t> sizes;
        for (const auto& p : f.backend->pushes) {
            sizes.push_back(p.size());
        }
        EXPECT_EQ(sizes, rounds == 3 ? std::vector<std::size_t>({2, 2, 1})
                                     : std::vector<std::size_t>({2, 2}));
        if (rounds == 3) {
            ASSERT_TRUE(outcome.isCompleted());
            EXPECT_EQ(tallyOf(outcome).pushed, 5);
            EXPECT_EQ(f.status().pendingCount, 0);
            continue;
        }
        EXPECT_EQ(outcome, NoteSyncOutcome::deferred(
                               1, NoteSyncError::backend("1 change could not be sent in this run; "
                                                         "the next run sends it",
                                                         true)));
        const NoteSyncStatus status = f.status();
        EXPECT_EQ(status.pendingCount, 1);
        EXPECT_EQ(status.lastFailure, deferredOf(outcome).reason);
        EXPECT_FALSE(status.lastSyncedAt.has_value());
        const NoteSyncOutcome next = f.sync();
        ASSERT_TRUE(next.isCompleted());
        EXPECT_EQ(tallyOf(next).pushed, 1);
    }
}

// A run costs what changed, but for one listing of the library (what was written without the
// journal is found by digest): it reads the notes its page names and the pending ones by id,
// and writes only what changed into the journal.
TEST(NoteSyncEngineRun, ARunReadsOnlyTheNotesItNeeds) {
    EngineFixture f({50, 10});
    std::vector<Note> library;
    for (int i = 0; i < 300; ++i) {
        library.push_back(note("n" + std::to_string(i)));
        f.store->put(library.back());
    }
    f.enable();
    ASSERT_TRUE(f.sync().isCompleted());
    const int listed = f.store->allNotesCalls;
    const int wholeSaves = f.journal->wholeSaves;
    for (int i = 0; i < 3; ++i) {
        Note edited = library[static_cast<std::size_t>(i)];
        edited.body = "edited";
        f.save(edited);
    }
    const RemoteNoteRecord elsewhere = remoteNote(library[100], "from b", 9000, "v-b");
    f.backend->onFetch = [&](const std::optional<Bytes>&) {
        return RemoteNoteChanges{{elsewhere}, cursorOf(1), false};
    };
    const int readsBefore = f.store->noteReads;
    const NoteSyncOutcome outcome = f.sync();
    ASSERT_TRUE(outcome.isCompleted());
    EXPECT_EQ(tallyOf(outcome).pushed, 3);
    EXPECT_EQ(tallyOf(outcome).merged, 1);
    EXPECT_EQ(f.store->noteReads - readsBefore, 4);
    EXPECT_EQ(f.store->allNotesCalls, listed + 1);
    EXPECT_EQ(f.status().pendingCount, 0);
    EXPECT_EQ(f.journal->wholeSaves, wholeSaves);
    EXPECT_EQ(f.store->notes[library[100].id].body, "from b");
    const NoteSyncJournal stored = f.journal->stored();
    EXPECT_EQ(stored.cursors.at("scope-A"), cursorOf(1));
    EXPECT_EQ(stored.acknowledgedVersion(library[100].id, "scope-A"), "v-b");
}

// Where the store writes several notes at once, a page's merges are one write: applied notes,
// a local deletion and a conflict copy together, each acknowledged once it is stored.
TEST(NoteSyncEngineRun, APageIsWrittenToTheStoreAtOnce) {
    EngineFixture f;
    f.store->writesTogether = true;
    const Note applied = note("applied", "old", 100);
    const Note deleted = note("deleted", "old", 100);
    const Note both = note("both", "old", 100);
    for (const Note& n : {applied, deleted, both}) {
        f.store->put(n);
    }
    f.enable();
    ASSERT_TRUE(f.sync().isCompleted());
    Note mine = both;
    mine.body = "mine";
    mine.updatedAt = at(300);
    f.save(mine);
    const int saves = f.store->saves;
    f.backend->onFetch = [&](const std::optional<Bytes>&) -> RemoteNoteChanges {
        return {{remoteNote(applied, "theirs", 400, "t1"),
                 RemoteNoteRecord{deleted.id, std::nullopt, "t2"},
                 remoteNote(both, "theirs", 400, "t3")},
                cursorOf(1),
                false};
    };
    const NoteSyncOutcome outcome = f.sync();
    ASSERT_TRUE(outcome.isCompleted());
    EXPECT_EQ(tallyOf(outcome).merged, 2);
    EXPECT_EQ(tallyOf(outcome).deletedLocally, 1);
    EXPECT_EQ(tallyOf(outcome).conflictsPreserved, 1);
    EXPECT_EQ(f.store->batches, std::vector<std::size_t>({4}));
    EXPECT_EQ(f.store->saves, saves);
    EXPECT_EQ(f.store->notes.at(applied.id).body, "theirs");
    EXPECT_FALSE(f.store->notes.contains(deleted.id));
    EXPECT_EQ(f.store->notes.size(), 3u);
    const NoteSyncJournal stored = f.journal->stored();
    EXPECT_EQ(stored.acknowledgedVersion(applied.id, "scope-A"), "t1");
    // The copy, recorded once stored, went out in the same run.
    EXPECT_EQ(tallyOf(outcome).pushed, 1);
    EXPECT_EQ(f.status().pendingCount, 0);
}

TEST(NoteSyncEngineRun, OnlyRejectionsAreCountedAndStayPending) {
    EngineFixture f({10, 5});
    f.enable();
    f.save(note("a"));
    f.save(note("b"));
    f.backend->onPush = [](const std::vector<PendingNoteChange>& batch) {
        std::vector<NoteSyncPushResult> out;
        for (const auto& c : batch) {
            out.push_back(NoteSyncPushResult::rejected(c.noteID, "no"));
        }
        return out;
    };
    const NoteSyncOutcome outcome = f.sync();
    EXPECT_EQ(outcome,
              NoteSyncOutcome::deferred(2, NoteSyncError::backend("the sync server refused 2 "
                                                                  "changes (no); the next run "
                                                                  "sends them again",
                                                                  true)));
    EXPECT_EQ(f.backend->pushes.size(), 1u);
    EXPECT_EQ(f.status().pendingCount, 2);
}

// One change the server keeps refusing must not hold back the changes after it.
TEST(NoteSyncEngineRun, ARefusedChangeDoesNotBlockLaterOnes) {
    EngineFixture f({1, 5});
    f.enable();
    Note a = note("a");
    Note b = note("b");
    if (b.id.uuidString() < a.id.uuidString()) {
        std::swap(a, b);
    }
    f.save(a);
    f.save(b);
    const Uuid refused = a.id;
    f.backend->onPush = [refused](const std::vector<PendingNoteChange>& batch) {
        std::vector<NoteSyncPushResult> out;
        for (const auto& c : batch) {
            if (c.noteID == refused) {
                out.push_back(NoteSyncPushResult::rejected(c.noteID, "too large"));
            } else {
                out.push_back(NoteSyncPushResult::accepted(c.noteID, "v1"));
            }
        }
        return out;
    };
    const NoteSyncOutcome outcome = f.sync();
    EXPECT_EQ(deferredOf(outcome).pending, 1);
    EXPECT_EQ(deferredOf(outcome).reason.reason(),
              "the sync server refused 1 change (too large); the next run sends it again");
    EXPECT_EQ(f.backend->pushes.size(), 2u);
    EXPECT_EQ(f.status().pendingCount, 1);
    EXPECT_EQ(f.journal->stored().acknowledgedVersion(b.id, "scope-A"), "v1");
}

TEST(NoteSyncEngineRun, AcceptanceOfAnotherNoteIsIgnored) {
    EngineFixture f;
    f.enable();
    f.save(note("a"));
    f.backend->onPush = [](const std::vector<PendingNoteChange>&) {
        return std::vector<NoteSyncPushResult>{NoteSyncPushResult::accepted(Uuid::random(), "v")};
    };
    EXPECT_EQ(deferredOf(f.sync()).pending, 1);
    EXPECT_EQ(f.status().pendingCount, 1);
}

TEST(NoteSyncEngineRun, ConflictMergesThenPushesAgainOnTheServerVersion) {
    EngineFixture f({10, 5});
    f.enable();
    const Note n = note("mine", "local text", 300);
    f.save(n);
    int calls = 0;
    f.backend->onPush = [&](const std::vector<PendingNoteChange>& batch) {
        ++calls;
        if (calls == 1) {
            return std::vector<NoteSyncPushResult>{
                NoteSyncPushResult::conflict(remoteNote(n, "server text", 200, "srv-1"))};
        }
        return ScriptedBackend::acceptAll(batch);
    };
    const NoteSyncOutcome outcome = f.sync();
    ASSERT_TRUE(outcome.isCompleted());
    EXPECT_EQ(tallyOf(outcome).conflictsPreserved, 1);
    ASSERT_GE(f.backend->pushes.size(), 2u);
    const auto& second = f.backend->pushes[1];
    const auto mine = std::find_if(second.begin(), second.end(),
                                   [&](const PendingNoteChange& c) { return c.noteID == n.id; });
    ASSERT_NE(mine, second.end());
    EXPECT_EQ(mine->remoteVersion, "srv-1");
    EXPECT_EQ(f.store->notes.at(n.id).body, "local text");
    EXPECT_EQ(f.store->notes.size(), 2u);
    EXPECT_EQ(f.status().pendingCount, 0);
}

TEST(NoteSyncEngineRun, CancellationDefers) {
    EngineFixture f;
    f.enable();
    f.backend->fetchGate.emplace();
    Handle<NoteSyncOutcome> run = spawn(f.executor, f.engine->sync());
    f.executor.runUntilIdle();
    run.cancel();
    f.executor.runUntilIdle();
    const NoteSyncOutcome outcome = run.take();
    EXPECT_EQ(deferredOf(outcome).reason, NoteSyncError::backend("Cancelled", true));
}

TEST(NoteSyncEngineRun, StoreErrorWhileApplyingKeepsThePageForTheNextRun) {
    EngineFixture f;
    f.enable();
    const Note remote = note("remote");
    f.backend->onFetch = [&](const std::optional<Bytes>&) -> RemoteNoteChanges {
        return {{remoteNote(remote, "r", 100, "t1")}, cursorOf(1), false};
    };
    f.store->failSave = true;
    const NoteSyncOutcome outcome = f.sync();
    const auto& deferred = deferredOf(outcome);
    EXPECT_EQ(deferred.reason.kind(), NoteSyncError::Kind::backend);
    EXPECT_NE(deferred.reason.reason().find("StoreFailure"), std::string::npos);
    EXPECT_FALSE(f.journal->stored().cursors.contains("scope-A"));
}

TEST(NoteSyncEngineRun, LocalEditDuringTheRunIsNotOverwritten) {
    EngineFixture f;
    const Note n = note("n", "first", 100);
    f.store->put(n);
    f.enable();
    EXPECT_TRUE(f.sync().isCompleted());
    // The page's first record is applied while its store write is held; the user edits n
    // meanwhile, so the page's record for n must leave n alone.
    const Note other = note("other");
    f.backend->onFetch = [&](const std::optional<Bytes>&) -> RemoteNoteChanges {
        return {{remoteNote(other, "o", 100, "t8"), remoteNote(n, "remote", 500, "t9")},
                cursorOf(1),
                false};
    };
    f.store->saveGate.emplace();
    auto gate = *f.store->saveGate;
    Handle<NoteSyncOutcome> run = spawn(f.executor, f.engine->sync());
    f.executor.runUntilIdle();
    Note edited = n;
    edited.body = "edited while syncing";
    edited.updatedAt = at(200);
    auto s = f.store;
    Handle<void> edit =
        spawn(f.executor,
              f.engine->recordChange(edited, n, [s, edited] { return s->upsertNote(edited); }));
    f.executor.runUntilIdle();
    gate.resolve();
    f.executor.runUntilIdle();
    edit.take();
    const NoteSyncOutcome outcome = run.take();
    EXPECT_EQ(tallyOf(outcome).merged, 1);
    EXPECT_EQ(tallyOf(outcome).conflictsPreserved, 0);
    EXPECT_EQ(f.store->notes.at(n.id).body, "edited while syncing");
    EXPECT_EQ(f.store->notes.size(), 2u);
}

TEST(NoteSyncEngineMergeStep, RemoteDeletionOfAnEditedNoteKeepsACopy) {
    EngineFixture f;
    f.enable();
    const Note n = note("kept", "my words", 100);
    f.save(n);
    f.backend->onFetch = [&](const std::optional<Bytes>&) -> RemoteNoteChanges {
        return {{RemoteNoteRecord{n.id, std::nullopt, "deleted"}}, cursorOf(1), false};
    };
    const NoteSyncOutcome outcome = f.sync();
    EXPECT_EQ(tallyOf(outcome).conflictsPreserved, 1);
    EXPECT_EQ(tallyOf(outcome).deletedLocally, 1);
    ASSERT_EQ(f.store->notes.size(), 1u);
    EXPECT_EQ(f.store->notes.begin()->second.body, "my words");
    EXPECT_EQ(f.store->notes.begin()->second.title, "kept (conflict copy)");
    // The same record again: the copy exists with that content and is not saved twice.
    const NoteSyncOutcome again = f.sync();
    EXPECT_EQ(tallyOf(again).conflictsPreserved, 0);
}

TEST(NoteSyncEngineMergeStep, RemoteNoteIsAppliedAndAcknowledged) {
    EngineFixture f;
    f.enable();
    const Note remote = note("remote");
    f.backend->onFetch = [&](const std::optional<Bytes>&) -> RemoteNoteChanges {
        return {{remoteNote(remote, "r", 100, "t1")}, cursorOf(1), false};
    };
    const NoteSyncOutcome outcome = f.sync();
    EXPECT_EQ(tallyOf(outcome).merged, 1);
    const NoteSyncJournal j = f.journal->stored();
    EXPECT_EQ(j.acknowledgedVersion(remote.id, "scope-A"), "t1");
    EXPECT_EQ(f.status().pendingCount, 0);
}

TEST(NoteSyncEngineMergeStep, LocalDeletionMeetsAnAcknowledgedServerVersion) {
    EngineFixture f;
    f.enable();
    const Note n = note("n");
    f.save(n);
    EXPECT_TRUE(f.sync().isCompleted());
    const std::string version = *f.journal->stored().acknowledgedVersion(n.id, "scope-A");
    f.remove(n.id);
    f.backend->onFetch = [&](const std::optional<Bytes>&) -> RemoteNoteChanges {
        return {{remoteNote(n, n.body, 100, version)}, cursorOf(1), false};
    };
    f.backend->pushes.clear();
    EXPECT_TRUE(f.sync().isCompleted());
    ASSERT_EQ(f.backend->pushes.size(), 1u);
    EXPECT_FALSE(f.backend->pushes[0][0].content.has_value());
    EXPECT_FALSE(f.store->notes.contains(n.id));
}

// A deletion never erases an edit made on another machine: a newer server version comes back.
TEST(NoteSyncEngineMergeStep, LocalDeletionDoesNotEraseANewerRemoteEdit) {
    EngineFixture f;
    f.enable();
    const Note n = note("n", "original", 100);
    f.save(n);
    EXPECT_TRUE(f.sync().isCompleted());
    f.remove(n.id);
    f.backend->onFetch = [&](const std::optional<Bytes>&) -> RemoteNoteChanges {
        return {{remoteNote(n, "edited elsewhere", 300, "newer")}, cursorOf(1), false};
    };
    f.backend->pushes.clear();
    const NoteSyncOutcome outcome = f.sync();
    ASSERT_TRUE(outcome.isCompleted());
    EXPECT_TRUE(f.backend->pushes.empty());
    ASSERT_TRUE(f.store->notes.contains(n.id));
    EXPECT_EQ(f.store->notes.at(n.id).body, "edited elsewhere");
    EXPECT_EQ(f.status().pendingCount, 0);
}

// Two operations that both find the journal unloaded: the first load installs the journal, a
// change made after it survives the second load's completion.
TEST(NoteSyncEngineJournal, ALaterLoadNeverReplacesALoadedJournal) {
    EngineFixture f;
    NoteSyncJournal j;
    j.activeScope = "scope-A";
    f.journal->text = encodeJsonText(j);
    f.journal->loadGate.emplace();
    auto slow = *f.journal->loadGate;
    Handle<NoteSyncStatus> first = spawn(f.executor, f.engine->status());
    f.executor.runUntilIdle();
    const Note n = note("a");
    f.save(n);
    slow.resolve();
    f.executor.runUntilIdle();
    EXPECT_TRUE(first.take().isEnabled);
    EXPECT_TRUE(f.journal->stored().mutations.contains(n.id));
    EXPECT_EQ(f.status().pendingCount, 1);
}

TEST(NoteSyncEngineJournal, CorruptJournalIsNotWrittenUntilEnabled) {
    EngineFixture f;
    f.journal->failLoad = true;
    f.save(note("a"));
    EXPECT_EQ(f.journal->saves, 0);
    EXPECT_EQ(f.sync(), NoteSyncOutcome::disabled());
    EXPECT_TRUE(f.enable().isEnabled);
    EXPECT_EQ(f.journal->saves, 1);
    f.journal->failLoad = false;
    EXPECT_TRUE(f.sync().isCompleted());
}

} // namespace
} // namespace orlune

namespace orlune {
namespace {

using namespace notesynctest;

RemoteNoteRecord sealedNote(const Note& base, std::string body, std::string version,
                            std::int64_t serial) {
    SyncableNote content = SyncableNote::from(base);
    content.body = std::move(body);
    return RemoteNoteRecord{base.id, content, std::move(version), serial};
}

// A note record the machine cannot read is kept aside, with its reason, and never holds up the
// records after it; every run asks for it again, and once it reads (or is gone) it waits no
// longer.
TEST(NoteSyncEngineUnreadable, KeptAsideReportedAndAskedForAgain) {
    EngineFixture f;
    f.enable();
    const Note before = note("before");
    const Note sealedElsewhere = note("sealed elsewhere");
    const Note damaged = note("damaged");
    const Note after = note("after");
    f.backend->onFetch = [&](const std::optional<Bytes>& cursor) -> RemoteNoteChanges {
        if (cursor) {
            return {{}, cursorOf(1), false};
        }
        RemoteNoteChanges page{{sealedNote(before, "b", "t1", 1), sealedNote(after, "a", "t4", 1)},
                               cursorOf(1),
                               false};
        page.unreadable = {{sealedElsewhere.id, UnreadableNoteReason::otherKey},
                           {damaged.id, UnreadableNoteReason::damaged}};
        return page;
    };
    f.backend->onFetchNotes = [&](const std::vector<Uuid>& ids) {
        RemoteNoteChanges out;
        for (const Uuid& id : ids) {
            if (id == sealedElsewhere.id) {
                out.unreadable.push_back({id, UnreadableNoteReason::otherKey});
            } else if (id == damaged.id) {
                out.unreadable.push_back({id, UnreadableNoteReason::damaged});
            }
        }
        return out;
    };
    const NoteSyncOutcome first = f.sync();
    ASSERT_TRUE(first.isCompleted());
    EXPECT_EQ(std::get<NoteSyncOutcome::Completed>(first.value()).unreadable,
              (UnreadableNoteCounts{1, 1}));
    EXPECT_TRUE(f.store->notes.contains(before.id));
    EXPECT_TRUE(f.store->notes.contains(after.id));
    EXPECT_EQ(f.journal->stored().cursors.at("scope-A"), cursorOf(1));
    EXPECT_EQ(f.status().unreadable, (UnreadableNoteCounts{1, 1}));

    // The key arrives: the record reads; the damaged one is gone from the server.
    f.backend->onFetchNotes = [&](const std::vector<Uuid>& ids) {
        RemoteNoteChanges out;
        for (const Uuid& id : ids) {
            if (id == sealedElsewhere.id) {
                out.records.push_back(sealedNote(sealedElsewhere, "readable now", "t2", 1));
            }
        }
        return out;
    };
    f.backend->noteFetches.clear();
    const NoteSyncOutcome second = f.sync();
    ASSERT_EQ(f.backend->noteFetches.size(), 1u);
    EXPECT_EQ(f.backend->noteFetches[0].size(), 2u);
    EXPECT_EQ(std::get<NoteSyncOutcome::Completed>(second.value()).unreadable,
              UnreadableNoteCounts{});
    EXPECT_EQ(f.store->notes.at(sealedElsewhere.id).body, "readable now");
    EXPECT_EQ(f.status().unreadable, UnreadableNoteCounts{});
    f.backend->noteFetches.clear();
    f.sync();
    EXPECT_TRUE(f.backend->noteFetches.empty());
}

// Asking again is bounded like the rest of a run: batchSize notes a request, maxRounds requests.
TEST(NoteSyncEngineUnreadable, AskingAgainIsBounded) {
    EngineFixture f({2, 2});
    f.enable();
    std::vector<UnreadableNoteRecord> five;
    for (int i = 0; i < 5; ++i) {
        five.push_back({Uuid::random(), UnreadableNoteReason::otherKey});
    }
    f.backend->onFetch = [&](const std::optional<Bytes>&) {
        RemoteNoteChanges page;
        page.unreadable = five;
        return page;
    };
    f.backend->onFetchNotes = [&](const std::vector<Uuid>& ids) {
        RemoteNoteChanges out;
        for (const Uuid& id : ids) {
            out.unreadable.push_back({id, UnreadableNoteReason::otherKey});
        }
        return out;
    };
    f.sync();
    ASSERT_EQ(f.backend->noteFetches.size(), 2u);
    EXPECT_EQ(f.backend->noteFetches[0].size(), 2u);
    EXPECT_EQ(f.status().unreadable.otherKey, 5);
}

// A sealed version older than the one this machine acknowledged is refused, logged and
// counted; the same or a newer one merges as always.
TEST(NoteSyncEngineSerials, AnOlderSealedVersionIsRefused) {
    EngineFixture f;
    f.enable();
    const Note n = note("n");
    std::vector<RemoteNoteRecord> feed = {sealedNote(n, "v5", "t5", 5)};
    f.backend->onFetch = [&](const std::optional<Bytes>&) {
        return RemoteNoteChanges{feed, std::nullopt, false};
    };
    EXPECT_EQ(tallyOf(f.sync()).merged, 1);
    EXPECT_EQ(f.journal->stored().receipts.at("scope-A").at(n.id).serial, 5);

    struct Case {
        const char* name;
        RemoteNoteRecord record;
        int refused;
        std::string body;
    };
    RemoteNoteRecord deletion{n.id, std::nullopt, "t-del", 3};
    const std::vector<Case> cases = {
        {"replayedOldValue", sealedNote(n, "v3", "t-old", 3), 1, "v5"},
        {"oldTombstone", deletion, 1, "v5"},
        {"formerFormat", sealedNote(n, "v0", "t-zero", 0), 1, "v5"},
        {"sameVersionAgain", sealedNote(n, "v5", "t5-copy", 5), 0, "v5"},
        {"newer", sealedNote(n, "v6", "t6", 6), 0, "v6"},
    };
    for (const Case& c : cases) {
        feed = {c.record};
        LogCapture capture;
        const NoteSyncTally tally = tallyOf(f.sync());
        EXPECT_EQ(tally.refused, c.refused) << c.name;
        EXPECT_EQ(capture.records("sync").size(), static_cast<std::size_t>(c.refused)) << c.name;
        ASSERT_TRUE(f.store->notes.contains(n.id)) << c.name;
        EXPECT_EQ(f.store->notes.at(n.id).body, c.body) << c.name;
    }
}

// A push conflict with a refused record does not send the change again in the same run: the
// same record would answer it.
TEST(NoteSyncEngineSerials, ARefusedConflictEndsThePush) {
    EngineFixture f({10, 5});
    f.enable();
    const Note n = note("n");
    f.backend->onFetch = [&](const std::optional<Bytes>&) {
        return RemoteNoteChanges{{sealedNote(n, "v5", "t5", 5)}, std::nullopt, false};
    };
    f.sync();
    f.backend->onFetch = {};
    Note edited = f.store->notes.at(n.id);
    edited.body = "edited";
    edited.updatedAt = at(900);
    f.save(edited);
    f.backend->onPush = [&](const std::vector<PendingNoteChange>& batch) {
        EXPECT_EQ(batch.at(0).remoteSerial, 5);
        return std::vector<NoteSyncPushResult>{
            NoteSyncPushResult::conflict(sealedNote(n, "v2", "t-old", 2))};
    };
    f.backend->pushes.clear();
    LogCapture capture;
    EXPECT_EQ(deferredOf(f.sync()).pending, 1);
    EXPECT_EQ(f.backend->pushes.size(), 1u);
    EXPECT_EQ(capture.records("sync").size(), 1u);
    EXPECT_EQ(f.store->notes.at(n.id).body, "edited");
    EXPECT_EQ(f.status().pendingCount, 1);
}

// An accepted push acknowledges the serial the change was sealed with, and the next change is
// based on it.
TEST(NoteSyncEngineSerials, AcceptedPushesAcknowledgeTheirSerial) {
    EngineFixture f;
    f.enable();
    const Note n = note("n");
    f.save(n);
    std::int64_t next = 1;
    f.backend->onPush = [&](const std::vector<PendingNoteChange>& batch) {
        std::vector<NoteSyncPushResult> out;
        for (const auto& c : batch) {
            EXPECT_EQ(c.remoteSerial, next - 1);
            out.push_back(NoteSyncPushResult::accepted(c.noteID, "v" + std::to_string(next), next));
        }
        ++next;
        return out;
    };
    f.sync();
    Note edited = n;
    edited.body = "again";
    f.save(edited);
    f.sync();
    EXPECT_EQ(f.journal->stored().receipts.at("scope-A").at(n.id).serial, 2);
}

// A note synced from here, then written to the library by something that does not journal
// (another process, an older build, a restored backup).
struct WrittenWithoutTheJournal {
    EngineFixture f;
    Note synced = note("synced", "as synced", 100);

    WrittenWithoutTheJournal() {
        f.enable();
        f.save(synced);
        EXPECT_TRUE(f.sync().isCompleted());
        f.backend->pushes.clear();
    }
    std::string acknowledged() const {
        return *f.journal->stored().acknowledgedVersion(synced.id, "scope-A");
    }
    Note edited(std::string body, double updated) const {
        Note n = synced;
        n.body = std::move(body);
        n.updatedAt = at(updated);
        return n;
    }
    // The changes of the run's pushes that carry `id`.
    std::vector<PendingNoteChange> pushed(Uuid id) const {
        std::vector<PendingNoteChange> out;
        for (const auto& batch : f.backend->pushes) {
            for (const PendingNoteChange& c : batch) {
                if (c.noteID == id) {
                    out.push_back(c);
                }
            }
        }
        return out;
    }
};

// What was written without the journal is found by its digest and pushed as an edit on the
// version the server holds, never overwritten by it: a note changed on both sides keeps both
// texts by the merge rules.
TEST(NoteSyncEngineUnjournaled, AWriteWithoutTheJournalIsPushedNotOverwritten) {
    {
        SCOPED_TRACE("edited here only");
        WrittenWithoutTheJournal w;
        const std::string base = w.acknowledged();
        w.f.store->put(w.edited("edited elsewhere", 200));
        const NoteSyncOutcome outcome = w.f.sync();
        ASSERT_TRUE(outcome.isCompleted());
        EXPECT_EQ(tallyOf(outcome).pushed, 1);
        const auto changes = w.pushed(w.synced.id);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].content->body, "edited elsewhere");
        EXPECT_EQ(changes[0].remoteVersion, base);
        // Acknowledged with its new digest: the next run finds nothing to send.
        w.f.backend->pushes.clear();
        EXPECT_TRUE(w.f.sync().isCompleted());
        EXPECT_TRUE(w.f.backend->pushes.empty());
    }
    {
        SCOPED_TRACE("edited here and on the server");
        WrittenWithoutTheJournal w;
        w.f.store->put(w.edited("edited here", 200));
        const RemoteNoteRecord theirs = remoteNote(w.synced, "edited there", 300, "t2");
        w.f.backend->onFetch = [&](const std::optional<Bytes>&) {
            return RemoteNoteChanges{{theirs}, cursorOf(1), false};
        };
        const NoteSyncOutcome outcome = w.f.sync();
        ASSERT_TRUE(outcome.isCompleted());
        EXPECT_EQ(tallyOf(outcome).conflictsPreserved, 1);
        EXPECT_EQ(w.f.store->notes.at(w.synced.id).body, "edited there");
        const Note copy =
            NoteSyncMerge::conflictCopy(SyncableNote::from(w.edited("edited here", 200)), w.synced);
        ASSERT_TRUE(w.f.store->notes.contains(copy.id));
        EXPECT_EQ(w.f.store->notes.at(copy.id).body, "edited here");
        EXPECT_EQ(w.pushed(copy.id).size(), 1u);
    }
    {
        SCOPED_TRACE("a new note");
        WrittenWithoutTheJournal w;
        const Note made = note("made elsewhere");
        w.f.store->put(made);
        ASSERT_TRUE(w.f.sync().isCompleted());
        const auto changes = w.pushed(made.id);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_FALSE(changes[0].remoteVersion.has_value());
    }
    {
        SCOPED_TRACE("back after a deletion");
        WrittenWithoutTheJournal w;
        w.f.remove(w.synced.id);
        ASSERT_TRUE(w.f.sync().isCompleted());
        w.f.backend->pushes.clear();
        w.f.store->put(w.synced);
        ASSERT_TRUE(w.f.sync().isCompleted());
        const auto changes = w.pushed(w.synced.id);
        ASSERT_EQ(changes.size(), 1u);
        ASSERT_TRUE(changes[0].content.has_value());
        EXPECT_EQ(changes[0].content->body, "as synced");
    }
    {
        SCOPED_TRACE("deleted without the journal");
        WrittenWithoutTheJournal w;
        w.f.store->notes.erase(w.synced.id);
        // Never spread to the other machines: an older library restored would delete there.
        ASSERT_TRUE(w.f.sync().isCompleted());
        EXPECT_TRUE(w.f.backend->pushes.empty());
    }
}

// Before a run, the status counts an edit written without the journal as pending, and records
// nothing.
TEST(NoteSyncEngineUnjournaled, TheStatusCountsItBeforeTheRun) {
    WrittenWithoutTheJournal w;
    w.f.store->put(w.edited("edited elsewhere", 200));
    const int saves = w.f.journal->saves;
    EXPECT_EQ(w.f.status().pendingCount, 1);
    EXPECT_EQ(w.f.journal->saves, saves);
    EXPECT_FALSE(w.f.journal->stored().hasPendingEdit(w.synced.id, "scope-A"));
}

// A journal kept before digests were: the notes whose text is the server's take its digest and
// nothing is pushed; a note whose text differs is an edit no one journaled when the server still
// holds the version acknowledged here, and meets the conflict rules when the server changed too;
// a note the server holds no record of is taken as synced.
TEST(NoteSyncEngineUnjournaled, AJournalWithoutDigestsIsCheckedAgainstTheServer) {
    struct Case {
        const char* name;
        std::optional<std::string> localBody;
        // The server's copy: its body and whether it changed since acknowledged here; none when
        // it holds no record.
        std::optional<std::pair<std::string, bool>> server;
        int pushed;
        int copies;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"the same text", std::nullopt, std::pair{std::string("as synced"), false}, 0, 0,
         "as synced"},
        {"edited here", "edited here", std::pair{std::string("as synced"), false}, 1, 0,
         "edited here"},
        {"edited on both sides", "edited here", std::pair{std::string("edited there"), true}, 1, 1,
         "edited there"},
        {"no record on the server", "edited here", std::nullopt, 0, 0, "edited here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WrittenWithoutTheJournal w;
        const std::string base = w.acknowledged();
        NoteSyncJournal old = w.f.journal->stored();
        for (auto& [scope, byNote] : old.receipts) {
            for (auto& [id, receipt] : byNote) {
                receipt.digest.reset();
            }
        }
        w.f.journal->text = encodeJsonText(old);
        w.f.rebuild({10, 10});
        if (c.localBody) {
            w.f.store->put(w.edited(*c.localBody, 200));
        }
        std::optional<RemoteNoteRecord> record;
        if (c.server) {
            record = remoteNote(w.synced, c.server->first, c.server->second ? 300 : 100,
                                c.server->second ? "t2" : base);
        }
        w.f.backend->onFetchNotes = [&](const std::vector<Uuid>& ids) {
            RemoteNoteChanges out;
            if (record && ids == std::vector<Uuid>{w.synced.id}) {
                out.records.push_back(*record);
            }
            return out;
        };
        const NoteSyncOutcome outcome = w.f.sync();
        ASSERT_TRUE(outcome.isCompleted());
        EXPECT_EQ(w.f.backend->noteFetches.size(), 1u);
        EXPECT_EQ(tallyOf(outcome).pushed, c.pushed);
        EXPECT_EQ(tallyOf(outcome).conflictsPreserved, c.copies);
        EXPECT_EQ(w.f.store->notes.at(w.synced.id).body, c.body);
        // Checked once: afterwards the journal has its digests.
        w.f.backend->noteFetches.clear();
        EXPECT_TRUE(w.f.sync().isCompleted());
        EXPECT_TRUE(w.f.backend->noteFetches.empty());
        EXPECT_FALSE(w.f.journal->stored().isUnverified(w.synced.id, "scope-A"));
    }
}

} // namespace
} // namespace orlune
