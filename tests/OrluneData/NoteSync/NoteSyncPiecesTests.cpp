#include "Core/Json/JsonCoding.hpp"
#include "OrluneData/CloudRecords/RecordValueSealer.hpp"
#include "OrluneData/CloudRecords/SealedRecordValues.hpp"
#include "OrluneData/CloudRecords/StoredRecordRequests.hpp"
#include "OrluneData/NoteSync/NoteSyncRecordingLibrary.hpp"
#include "tests/OrluneData/NoteSync/CloudNoteSyncFixture.hpp"
#include "tests/Support/Files/FifoTrap.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace orlune {
namespace {

using namespace cloudsynctest;

template <class T>
T await(Task<T> task) {
    return runBlocking(std::move(task));
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t modeOf(const std::filesystem::path& p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    return info.st_mode & 0777;
}

struct JournalFile : ::testing::Test {
    testsupport::TempDirectory dir{"orlune-journal"};
    std::filesystem::path folder = dir.path() / "NoteSync";
    FileNoteSyncJournalStore store{folder, "note-sync-journal.json"};
};

TEST_F(JournalFile, FirstLoadIsEmptyAndSavesRoundTrip) {
    EXPECT_TRUE(await(store.load()).mutations.empty());
    NoteSyncJournal j;
    j.activeScope = "s";
    j.recordChange(newNote("a", "b"), std::nullopt);
    j.cursors["s"] = {1, 2};
    await(store.save(j));
    const NoteSyncJournal back = await(store.load());
    EXPECT_EQ(back.activeScope, j.activeScope);
    EXPECT_EQ(back.mutations, j.mutations);
    EXPECT_EQ(back.cursors, j.cursors);
}

// Created 0600 in a 0700 folder whatever the umask, and put back to 0600 on every save.
TEST_F(JournalFile, FolderAndFileArePrivate) {
    const mode_t old = ::umask(0);
    await(store.save(NoteSyncJournal()));
    ::umask(old);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(store.url()), 0600u);
    ::chmod(store.url().c_str(), 0644);
    await(store.save(NoteSyncJournal()));
    EXPECT_EQ(modeOf(store.url()), 0600u);
}

TEST_F(JournalFile, CorruptUnreadableAndUnwritable) {
    std::filesystem::create_directories(folder);
    for (const std::string& bytes : {std::string(), std::string(R"({"mutations":{)")}) {
        std::ofstream(store.url(), std::ios::trunc) << bytes;
        try {
            await(store.load());
            ADD_FAILURE();
        } catch (const FileNoteSyncJournalStore::Failure& f) {
            EXPECT_EQ(f.kind(), FileNoteSyncJournalStore::Failure::Kind::corrupt);
        }
    }
    std::filesystem::remove(store.url());
    std::filesystem::create_directory(store.url());
    try {
        await(store.load());
        ADD_FAILURE();
    } catch (const FileNoteSyncJournalStore::Failure& f) {
        EXPECT_EQ(f.kind(), FileNoteSyncJournalStore::Failure::Kind::unreadable);
    }
    std::ofstream(dir.path() / "blocked") << "x";
    FileNoteSyncJournalStore blocked(dir.path() / "blocked", "note-sync-journal.json");
    try {
        await(blocked.save(NoteSyncJournal()));
        ADD_FAILURE();
    } catch (const FileNoteSyncJournalStore::Failure& f) {
        EXPECT_EQ(f.kind(), FileNoteSyncJournalStore::Failure::Kind::unwritable);
    }
}

// A FIFO in the journal's place is unreadable at once (a status must not hang on it) and is
// moved aside by the next save like any unreadable journal.
TEST_F(JournalFile, AFifoInPlaceOfTheJournalIsUnreadableWithoutWaiting) {
    std::filesystem::create_directories(folder);
    const testsupport::FifoTrap fifo(store.url());
    std::optional<FileNoteSyncJournalStore::Failure::Kind> kind;
    EXPECT_TRUE(fifo.returnsWithoutAWriter([&] {
        try {
            await(store.load());
        } catch (const FileNoteSyncJournalStore::Failure& f) {
            kind = f.kind();
        }
    }));
    EXPECT_EQ(kind, FileNoteSyncJournalStore::Failure::Kind::unreadable);
    EXPECT_TRUE(fifo.returnsWithoutAWriter([&] { await(store.save(NoteSyncJournal())); }));
    ASSERT_TRUE(store.setAsidePath().has_value());
    EXPECT_EQ(std::filesystem::status(*store.setAsidePath()).type(),
              std::filesystem::file_type::fifo);
    EXPECT_TRUE(await(store.load()).mutations.empty());
}

// Larger than any journal is corrupt, and is never read whole: a sparse 3 GiB file included.
TEST_F(JournalFile, AJournalLargerThanTheCapIsCorrupt) {
    NoteSyncJournal j;
    j.activeScope = "s";
    await(store.save(j));
    const std::string valid = readFile(store.url());
    // Valid JSON still: only the size is wrong.
    std::ofstream(store.url(), std::ios::trunc)
        << valid << std::string(FileNoteSyncJournalStore::maximumFileBytes, ' ');
    for (int sparse = 0; sparse < 2; ++sparse) {
        try {
            await(store.load());
            ADD_FAILURE() << "loaded";
        } catch (const FileNoteSyncJournalStore::Failure& f) {
            EXPECT_EQ(f.kind(), FileNoteSyncJournalStore::Failure::Kind::corrupt);
        }
        std::filesystem::resize_file(store.url(), 3ULL << 30);
    }
}

// Switching sync on over an unreadable journal keeps the old file aside instead of
// overwriting it, and says where it went.
TEST_F(JournalFile, EnableKeepsAnUnreadableJournalAside) {
    std::filesystem::create_directories(folder);
    std::ofstream(store.url()) << "{not json";
    Driver d;
    Machine m(std::make_shared<SqliteCloudRecordService>(dir.path() / "server.sqlite"),
              std::make_shared<InMemorySecureCredentialStore>(), dir.path(), d.executor);
    EXPECT_TRUE(d.run(m.engine->enable(true)).isEnabled);
    const auto aside = m.journal->setAsidePath();
    ASSERT_TRUE(aside.has_value());
    EXPECT_EQ(readFile(*aside), "{not json");
    EXPECT_TRUE(d.run(m.journal->load()).activeScope.has_value());
}

// A journal saved whole, then changed: the update the store is given, and the journal now.
struct ChangedJournal {
    NoteSyncJournal journal;
    std::vector<Note> notes;

    explicit ChangedJournal(int count) {
        for (int i = 0; i < count; ++i) {
            notes.push_back(newNote("n" + std::to_string(i), "body"));
        }
        journal.activate("s", notes, true);
        journal.markSaved();
    }
    void change(int i, const std::string& version) {
        Note& n = notes[static_cast<std::size_t>(i)];
        Note edited = n;
        edited.body += version;
        journal.recordChange(edited, n);
        journal.markAccepted("s", *journal.pendingChange(n.id, "s", edited), version, i + 1);
        journal.setCursor("s", std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)});
        n = edited;
    }
    NoteSyncJournal::Update edit(int i, const std::string& version) {
        change(i, version);
        return journal.takeUpdate();
    }
};

// Updates append to the log and leave the snapshot alone; a load replays them.
TEST_F(JournalFile, AnUpdateAppendsToTheLogAndALoadReplaysIt) {
    ChangedJournal c(20);
    await(store.save(c.journal));
    const std::string snapshot = readFile(store.url());
    const std::size_t logBefore = readFile(store.logURL()).size();
    for (int i = 0; i < 3; ++i) {
        await(store.update(c.edit(i, "v" + std::to_string(i))));
    }
    EXPECT_EQ(readFile(store.url()), snapshot);
    const std::string log = readFile(store.logURL());
    EXPECT_GT(log.size(), logBefore);
    EXPECT_LT(log.size() - logBefore, snapshot.size());
    EXPECT_EQ(modeOf(store.logURL()), 0600u);
    FileNoteSyncJournalStore reopened(folder, "note-sync-journal.json");
    EXPECT_EQ(await(reopened.load()).toJson(), c.journal.toJson());
    // The reopened store appends where the log ends.
    await(reopened.update(c.edit(3, "v3")));
    EXPECT_EQ(await(store.load()).toJson(), c.journal.toJson());
}

// Two stores on one journal, as the application and the sync tool keep one each: each appends
// where the other left the log, after a whole save of the other's too, and a change begun in one
// starts from what the other wrote (none when nothing was written since).
TEST_F(JournalFile, TwoStoresOnOneJournalNeverWriteOverEachOther) {
    ChangedJournal c(4);
    await(store.save(c.journal));
    FileNoteSyncJournalStore other(folder, "note-sync-journal.json");
    (void)await(other.load());
    await(store.update(c.edit(0, "by the tool")));
    await(other.update(c.edit(1, "by the application")));
    const auto loaded = [this] {
        return await(FileNoteSyncJournalStore(folder, "note-sync-journal.json").load()).toJson();
    };
    EXPECT_EQ(loaded(), c.journal.toJson());
    c.change(2, "saved whole");
    await(store.save(c.journal));
    await(other.update(c.edit(3, "after the whole save")));
    EXPECT_EQ(loaded(), c.journal.toJson());

    const std::optional<NoteSyncJournal> seen = await(store.beginChange());
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->toJson(), c.journal.toJson());
    store.endChange();
    EXPECT_FALSE(await(store.beginChange()).has_value());
    store.endChange();
    EXPECT_FALSE(await(other.beginChange()).has_value());
    other.endChange();
}

// While one store holds a change (begun twice, ended twice), another can neither begin one nor
// read or write the journal; then it can.
TEST_F(JournalFile, AChangeKeepsOtherStoresOutUntilItEnds) {
    ChangedJournal c(2);
    await(store.save(c.journal));
    FileNoteSyncJournalStore impatient(folder, "note-sync-journal.json",
                                       std::chrono::milliseconds(0));
    using Kind = FileNoteSyncJournalStore::Failure::Kind;
    const auto refusal = [](auto task) -> std::optional<Kind> {
        try {
            (void)await(std::move(task));
        } catch (const FileNoteSyncJournalStore::Failure& f) {
            return f.kind();
        }
        return std::nullopt;
    };
    (void)await(store.beginChange());
    (void)await(store.beginChange());
    EXPECT_EQ(refusal(impatient.beginChange()), Kind::unwritable);
    EXPECT_EQ(refusal(impatient.load()), Kind::unreadable);
    EXPECT_EQ(refusal(impatient.update(c.edit(0, "v"))), Kind::unwritable);
    store.endChange();
    EXPECT_EQ(refusal(impatient.beginChange()), Kind::unwritable);
    store.endChange();
    EXPECT_EQ(refusal(impatient.beginChange()), std::nullopt);
    impatient.endChange();
    EXPECT_EQ(modeOf(store.lockURL()), 0600u);
}

// A crash while a line was being appended leaves part of it: that update was never reported
// written, so it is dropped, and the next update writes over it. A damaged line with whole lines
// after it is no crash: the journal is corrupt.
TEST_F(JournalFile, ALineCutShortByACrashIsDroppedAndWrittenOver) {
    struct Case {
        const char* name;
        std::string tail;
    };
    ChangedJournal c(5);
    await(store.save(c.journal));
    await(store.update(c.edit(0, "v0")));
    const NoteSyncJournal written = c.journal;
    const std::string lastLine = [&] {
        ChangedJournal other(1);
        return encodeJsonText(other.edit(0, "lost"));
    }();
    for (const Case& k : {Case{"half a line", lastLine.substr(0, lastLine.size() / 2)},
                          Case{"a whole line without its newline", lastLine},
                          Case{"zeros", std::string(64, '\0')}}) {
        SCOPED_TRACE(k.name);
        const std::string log = readFile(store.logURL());
        std::ofstream(store.logURL(), std::ios::app | std::ios::binary) << k.tail;
        FileNoteSyncJournalStore reopened(folder, "note-sync-journal.json");
        EXPECT_EQ(await(reopened.load()).toJson(), written.toJson());
        std::filesystem::resize_file(store.logURL(), log.size());
    }
    std::ofstream(store.logURL(), std::ios::app | std::ios::binary) << lastLine.substr(0, 9);
    FileNoteSyncJournalStore reopened(folder, "note-sync-journal.json");
    (void)await(reopened.load());
    await(reopened.update(c.edit(1, "v1")));
    EXPECT_EQ(await(FileNoteSyncJournalStore(folder, "note-sync-journal.json").load()).toJson(),
              c.journal.toJson());

    std::ofstream(store.logURL(), std::ios::app | std::ios::binary) << "{\"cut\n";
    await(reopened.update(c.edit(2, "v2")));
    std::ofstream(store.logURL(), std::ios::app | std::ios::binary) << "{\"damaged\n";
    const std::string tail = encodeJsonText(c.edit(3, "v3")) + "\n";
    std::ofstream(store.logURL(), std::ios::app | std::ios::binary) << tail;
    try {
        await(FileNoteSyncJournalStore(folder, "note-sync-journal.json").load());
        ADD_FAILURE() << "loaded";
    } catch (const FileNoteSyncJournalStore::Failure& f) {
        EXPECT_EQ(f.kind(), FileNoteSyncJournalStore::Failure::Kind::corrupt);
    }
}

// A crash after a whole save renamed its snapshot but before it started the new log leaves the
// old log: it follows an older snapshot, so it is never replayed over the new one.
TEST_F(JournalFile, TheLogOfAnOlderSnapshotIsNeverReplayed) {
    ChangedJournal c(5);
    await(store.save(c.journal));
    await(store.update(c.edit(0, "old")));
    const std::string oldLog = readFile(store.logURL());
    c.journal.restoreMutation(c.notes[0].id, std::nullopt);
    c.journal.markSaved();
    await(store.save(c.journal));
    std::ofstream(store.logURL(), std::ios::trunc | std::ios::binary) << oldLog;
    FileNoteSyncJournalStore reopened(folder, "note-sync-journal.json");
    EXPECT_EQ(await(reopened.load()).toJson(), c.journal.toJson());
    // And updates after it start a log of their own.
    await(reopened.update(c.edit(1, "new")));
    EXPECT_EQ(await(FileNoteSyncJournalStore(folder, "note-sync-journal.json").load()).toJson(),
              c.journal.toJson());
}

// Once the log outgrows the snapshot (and its floor), an update folds it into a new snapshot;
// a journal saved by an older build, which has no log, gets one the same way.
TEST_F(JournalFile, TheLogIsFoldedOnceItOutgrowsTheSnapshot) {
    ChangedJournal c(200);
    std::filesystem::create_directories(folder);
    std::ofstream(store.url()) << encodeJsonText(c.journal);
    await(store.update(c.edit(0, "first")));
    ASSERT_TRUE(std::filesystem::exists(store.logURL()));
    std::size_t largest = 0;
    bool folded = false;
    for (int round = 0; round < 400 && !folded; ++round) {
        for (int i = 0; i < 200; i += 7) {
            c.change(i, "r" + std::to_string(round));
        }
        await(store.update(c.journal.takeUpdate()));
        const std::size_t size = std::filesystem::file_size(store.logURL());
        folded = size < largest;
        largest = std::max(largest, size);
    }
    EXPECT_TRUE(folded);
    EXPECT_GE(largest, FileNoteSyncJournalStore::smallestLogToFold);
    EXPECT_EQ(await(FileNoteSyncJournalStore(folder, "note-sync-journal.json").load()).toJson(),
              c.journal.toJson());
}

// A feed page ends early once its records hold the page's bytes, whatever its count allows;
// one record above the record cap is kept as unreadable without its bytes.
TEST(ZoneChangePageTest, ThePageIsBoundedByItsBytes) {
    const std::string fifth(storedrecords::maximumPageBytes / 4 + 1, 'x');
    storedrecords::ZoneChangePage page(1, 0, 100);
    int added = 0;
    while (page.add("R" + std::to_string(added), "OrluneNote", "t", fifth, added + 1)) {
        ++added;
    }
    EXPECT_EQ(added, 4);
    const auto changes = std::move(page).finish();
    EXPECT_TRUE(changes.moreComing);
    EXPECT_EQ(changes.changes.size(), 4u);

    storedrecords::ZoneChangePage one(1, 0, 100);
    EXPECT_TRUE(one.add("Big", "OrluneNote", "t",
                        std::string(storedrecords::maximumRecordBytes + 1, 'x'), 1));
    EXPECT_TRUE(one.add("Next", "OrluneNote", "t", std::string(R"({})"), 2));
    const auto two = std::move(one).finish();
    ASSERT_EQ(two.changes.size(), 2u);
    EXPECT_EQ(two.changes[0].record->readability, CloudRecord::Readability::damaged);
    EXPECT_EQ(two.changes[1].record->readability, CloudRecord::Readability::readable);
}

TEST(RecordValueSealerTest, OpensOnlyWhatItSealedForTheSameRecord) {
    const RecordValueSealer sealer(RecordValueSealer::randomKey());
    const std::string sealed = sealer.seal("values", "OrluneNote\x01"
                                                     "A");
    EXPECT_EQ(sealer.open(sealed, "OrluneNote\x01"
                                  "A"),
              "values");
    EXPECT_FALSE(sealer
                     .open(sealed, "OrluneNote\x01"
                                   "B")
                     .has_value());
    EXPECT_FALSE(RecordValueSealer(RecordValueSealer::randomKey())
                     .open(sealed, "OrluneNote\x01"
                                   "A"));
    std::string tampered = sealed;
    tampered[20] = tampered[20] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(sealer
                     .open(tampered, "OrluneNote\x01"
                                     "A")
                     .has_value());
    EXPECT_NE(sealer.seal("values", "x"), sealer.seal("values", "x"));
    const auto key = RecordValueSealer::randomKey();
    EXPECT_EQ(RecordValueSealer::keyFromText(RecordValueSealer::keyText(key)), key);
    EXPECT_FALSE(RecordValueSealer::keyFromText("c2hvcnQ=").has_value());
}

// The sealed form binds zone, type, name and serial, and names its key: whatever a server
// changes reads as damaged or another key's, never as another version of the record.
TEST(SealedRecordValuesTest, WhatTheServerChangesDoesNotOpen) {
    const RecordValueSealer sealer(RecordValueSealer::randomKey());
    CloudRecord sealed{"OrluneNote",
                       "A",
                       std::string("tag"),
                       {{"title", std::string("t")}, {CloudRecord::serialKey, std::int64_t{3}}}};
    const auto values = sealed.encryptedValues;
    SealedRecordValues::seal(sealer, "OrluneNotes", sealed);
    ASSERT_EQ(sealed.encryptedValues.size(), 1u);
    const std::string text = std::get<std::string>(sealed.encryptedValues.begin()->second);
    EXPECT_EQ(text.rfind("2." + sealer.keyID() + ".3.", 0), 0u) << text;

    using Readability = CloudRecord::Readability;
    const auto opened = [&](CloudRecord r, std::string_view zone = "OrluneNotes",
                            const RecordValueSealer* with = nullptr) {
        SealedRecordValues::open(with ? *with : sealer, zone, r);
        return r;
    };
    const auto withText = [&](std::string t) {
        CloudRecord r = sealed;
        r.encryptedValues = {{"sealed", std::move(t)}};
        return r;
    };
    const CloudRecord back = opened(sealed);
    EXPECT_EQ(back.readability, Readability::readable);
    EXPECT_EQ(back.encryptedValues, values);

    const RecordValueSealer other(RecordValueSealer::randomKey());
    CloudRecord renamed = sealed;
    renamed.recordName = "B";
    std::string raisedSerial = text;
    raisedSerial.replace(raisedSerial.find(".3.") + 1, 1, "9");
    struct Case {
        const char* name;
        CloudRecord record;
        std::string_view zone;
        const RecordValueSealer* sealer;
        Readability readability;
    };
    const std::vector<Case> cases = {
        {"anotherKey", sealed, "OrluneNotes", &other, Readability::otherKey},
        {"anotherRecord", renamed, "OrluneNotes", nullptr, Readability::damaged},
        {"anotherZone", sealed, "Elsewhere", nullptr, Readability::damaged},
        {"anotherSerial", withText(raisedSerial), "OrluneNotes", nullptr, Readability::damaged},
        {"cutShort", withText(text.substr(0, text.size() - 4)), "OrluneNotes", nullptr,
         Readability::damaged},
        {"noHeader", withText("2.zz.1.AAAA"), "OrluneNotes", nullptr, Readability::damaged},
        {"negativeSerial", withText("2." + sealer.keyID() + ".-1.AAAA"), "OrluneNotes", nullptr,
         Readability::damaged},
        {"twoValues",
         CloudRecord{
             "OrluneNote", "A", std::nullopt, {{"sealed", text}, {"title", std::string("plain")}}},
         "OrluneNotes", nullptr, Readability::damaged},
        {"notText", CloudRecord{"OrluneNote", "A", std::nullopt, {{"sealed", std::int64_t{1}}}},
         "OrluneNotes", nullptr, Readability::damaged},
        {"earlierFormatOfAnotherKey",
         withText(other.seal(CloudRecord::encodeValues({{"title", std::string("t")}}),
                             "OrluneNote\x01"
                             "A")),
         "OrluneNotes", nullptr, Readability::otherKey},
    };
    for (const Case& c : cases) {
        const CloudRecord r = opened(c.record, c.zone, c.sealer);
        EXPECT_EQ(r.readability, c.readability) << c.name;
        EXPECT_TRUE(r.encryptedValues.empty()) << c.name;
    }

    // A value of the earlier format opens, with serial 0 (a serial inside it is not trusted).
    const CloudRecord earlier = opened(
        withText(sealer.seal(CloudRecord::encodeValues({{"title", std::string("old")},
                                                        {CloudRecord::serialKey, std::int64_t{7}}}),
                             "OrluneNote\x01"
                             "A")));
    EXPECT_EQ(earlier.readability, Readability::readable);
    EXPECT_EQ(earlier.encryptedValues,
              (std::map<std::string, CloudRecordValue>{{"title", std::string("old")}}));
}

struct RecordingDatabase final : CloudNoteDatabase {
    std::string identity = "user";
    std::vector<std::vector<CloudNoteWrite>> writes;
    std::optional<int> failOnCall;
    std::function<CloudNoteWriteResult(const CloudNoteWrite&)> answer =
        [](const CloudNoteWrite& w) { return CloudNoteWriteResult::saved(w.noteID, "v"); };
    Task<std::string> accountIdentity() override { co_return identity; }
    Task<RemoteNoteChanges> fetchChanges(std::optional<std::vector<std::uint8_t>>) override {
        co_return RemoteNoteChanges{};
    }
    Task<std::vector<CloudNoteWriteResult>> write(std::vector<CloudNoteWrite> batch) override {
        writes.push_back(batch);
        if (failOnCall && static_cast<int>(writes.size()) == *failOnCall) {
            throw NoteSyncError::quotaExceeded();
        }
        std::vector<CloudNoteWriteResult> out;
        for (const auto& w : batch) {
            out.push_back(answer(w));
        }
        co_return out;
    }
    std::vector<std::vector<Uuid>> noteFetches;
    Task<RemoteNoteChanges> fetchNotes(std::vector<Uuid> ids) override {
        noteFetches.push_back(ids);
        RemoteNoteChanges out;
        for (const Uuid& id : ids) {
            out.unreadable.push_back({id, UnreadableNoteReason::otherKey});
        }
        co_return out;
    }
};

std::vector<PendingNoteChange> changes(int n) {
    std::vector<PendingNoteChange> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(
            {Uuid::random(), Uuid::random(), content("c", "b"), std::string("base"), 4 + i});
    }
    return out;
}

TEST(CloudNoteSyncBackendPush, ChunksTranslationAndFailures) {
    auto db = std::make_shared<RecordingDatabase>();
    CloudNoteSyncBackend backend(db, 2);
    const auto five = changes(5);
    EXPECT_EQ(await(backend.push(five)).size(), 5u);
    ASSERT_EQ(db->writes.size(), 3u);
    EXPECT_EQ(db->writes[2].size(), 1u);
    EXPECT_EQ(db->writes[0][0].expectedVersion, "base");
    EXPECT_EQ(db->writes[2][0].baseSerial, 8);
    EXPECT_TRUE(await(backend.push({})).empty());
    EXPECT_EQ(db->writes.size(), 3u);
    EXPECT_EQ(CloudNoteSyncBackend(db, 0).maxWritesPerRequest(), 1);

    db->answer = [](const CloudNoteWrite& w) {
        return CloudNoteWriteResult::saved(w.noteID, "v", w.baseSerial + 1);
    };
    const auto sealed = changes(1);
    EXPECT_EQ(await(backend.push(sealed)).at(0),
              NoteSyncPushResult::accepted(sealed[0].noteID, "v", 5));

    std::vector<Uuid> ids(5);
    for (Uuid& id : ids) {
        id = Uuid::random();
    }
    const RemoteNoteChanges asked = await(backend.fetchNotes(ids));
    EXPECT_EQ(db->noteFetches.size(), 3u);
    EXPECT_EQ(asked.unreadable.size(), 5u);

    db->answer = [](const CloudNoteWrite& w) {
        return CloudNoteWriteResult::failed(w.noteID, NoteSyncError::offline());
    };
    const auto rejected = await(backend.push(changes(1)));
    EXPECT_EQ(rejected.at(0),
              NoteSyncPushResult::rejected(rejected.at(0).noteID(),
                                           *NoteSyncError::offline().errorDescription()));
    db->writes.clear();
    db->failOnCall = 2;
    EXPECT_THROW(await(backend.push(changes(5))), NoteSyncError);
    EXPECT_EQ(db->writes.size(), 2u);
}

TEST(CloudNoteSyncBackendScope, BlankIdentityIsUnavailable) {
    auto db = std::make_shared<RecordingDatabase>();
    CloudNoteSyncBackend backend(db, 1);
    db->identity = " \n ";
    EXPECT_THROW(await(backend.accountScope()), NoteSyncError);
    db->identity = "user ";
    EXPECT_EQ(await(backend.accountScope()), "user ");
}

struct CountingRecorder final : NoteMutationRecording {
    std::vector<std::pair<Note, std::optional<Note>>> changes;
    std::vector<Uuid> deletions;
    Task<void> recordChange(Note note, std::optional<Note> previous, StoreOperation op) override {
        changes.emplace_back(note, previous);
        co_await op();
    }
    Task<void> recordDeletion(Uuid id, StoreOperation op) override {
        deletions.push_back(id);
        co_await op();
    }
};

TEST(SyncRecordingStore, NotesGoThroughTheRecorderOthersDoNot) {
    auto base = std::make_shared<InMemoryDictationStore>();
    auto recorder = std::make_shared<CountingRecorder>();
    SyncRecordingDictationStore store(base, recorder);
    Note n = newNote("a", "b");
    await(store.upsertNote(n));
    EXPECT_FALSE(recorder->changes.at(0).second.has_value());
    Note again = n;
    again.body = "c";
    await(store.upsertNote(again));
    EXPECT_EQ(recorder->changes.at(1).second, n);
    await(store.deleteNote(n.id));
    EXPECT_EQ(recorder->deletions, std::vector<Uuid>{n.id});
    EXPECT_TRUE(await(base->allNotes()).empty());
    Folder folder;
    folder.id = Uuid::random();
    await(store.upsertFolder(folder));
    await(store.deleteFolder(folder.id));
    EXPECT_EQ(recorder->changes.size(), 2u);
    EXPECT_EQ(recorder->deletions.size(), 1u);
}

// Lists no notes (it throws), stores them all the same.
class UnlistableStore final : public DictationStore {
public:
    std::shared_ptr<InMemoryDictationStore> inner = std::make_shared<InMemoryDictationStore>();
    Task<void> saveDictation(Dictation d) override { return inner->saveDictation(std::move(d)); }
    Task<std::vector<Dictation>> allDictations() override { return inner->allDictations(); }
    Task<void> deleteDictation(Uuid id) override { return inner->deleteDictation(id); }
    Task<void> upsertSnippet(Snippet s) override { return inner->upsertSnippet(std::move(s)); }
    Task<std::vector<Snippet>> allSnippets() override { return inner->allSnippets(); }
    Task<void> deleteSnippet(Uuid id) override { return inner->deleteSnippet(id); }
    Task<void> upsertWord(CustomWord w) override { return inner->upsertWord(std::move(w)); }
    Task<std::vector<CustomWord>> allWords() override { return inner->allWords(); }
    Task<void> deleteWord(Uuid id) override { return inner->deleteWord(id); }
    Task<void> upsertNote(Note n) override { return inner->upsertNote(std::move(n)); }
    Task<std::vector<Note>> allNotes() override { return failingList(); }
    Task<void> deleteNote(Uuid id) override { return inner->deleteNote(id); }
    Task<void> upsertFolder(Folder f) override { return inner->upsertFolder(std::move(f)); }
    Task<std::vector<Folder>> allFolders() override { return inner->allFolders(); }
    Task<void> deleteFolder(Uuid id) override { return inner->deleteFolder(id); }

private:
    static Task<std::vector<Note>> failingList() {
        throw std::runtime_error("cannot list");
        co_return {};
    }
};

TEST(SyncRecordingStore, AFailingListStillSavesAsANewNote) {
    auto base = std::make_shared<UnlistableStore>();
    auto recorder = std::make_shared<CountingRecorder>();
    SyncRecordingDictationStore store(base, recorder);
    const Note n = newNote("a", "b");
    await(store.upsertNote(n));
    ASSERT_EQ(recorder->changes.size(), 1u);
    EXPECT_FALSE(recorder->changes[0].second.has_value());
    EXPECT_EQ(await(base->inner->allNotes()).size(), 1u);
}

// The application's library journals nothing on a machine that never switched sync on (no
// journal is made), and every note change once sync was switched on here.
TEST(NoteSyncRecordingLibraryTest, JournalsOnceSyncWasSwitchedOnHere) {
    testsupport::TempDirectory dir{"orlune-recording-library"};
    Driver d;
    auto library = std::make_shared<InMemoryDictationStore>();
    const auto store = NoteSyncRecordingLibrary::make(library, dir.path(), d.executor);
    const Note before = newNote("before", "b");
    d.run(store->upsertNote(before));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "NoteSync"));
    EXPECT_EQ(d.run(library->allNotes()).size(), 1u);

    FileNoteSyncJournalStore journal(dir.path() / "NoteSync", "note-sync-journal.json");
    NoteSyncJournal on;
    on.activate("s", {before}, false);
    await(journal.save(on));
    const Note after = newNote("after", "a");
    d.run(store->upsertNote(after));
    d.run(store->deleteNote(before.id));
    const NoteSyncJournal stored = await(journal.load());
    EXPECT_EQ(stored.mutations.at(after.id).scope, "s");
    // Known but never bound to the account: forgotten, nothing to delete on the server.
    EXPECT_FALSE(stored.mutations.contains(before.id));
    EXPECT_EQ(stored.pendingChanges("s", d.run(library->allNotes())).size(), 1u);
}

} // namespace
} // namespace orlune
