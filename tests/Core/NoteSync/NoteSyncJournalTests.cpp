#include "Core/Json/JsonCoding.hpp"
#include "Core/NoteSync/NoteSyncJournal.hpp"
#include "tests/Core/NoteSync/NoteSyncFakes.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using notesynctest::note;

const std::string kScope = "scope-A";

TEST(NoteSyncJournalRecording, UnboundUntilClaimed) {
    NoteSyncJournal j;
    const Note n = note("a");
    j.recordChange(n, std::nullopt);
    EXPECT_FALSE(j.mutations.at(n.id).scope.has_value());
    j.activate(kScope, {n}, true);
    const auto pending = j.pendingChanges(kScope, {n});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_FALSE(pending[0].remoteVersion.has_value());
    EXPECT_EQ(pending[0].content, SyncableNote::from(n));
}

TEST(NoteSyncJournalRecording, ActivationRules) {
    NoteSyncJournal j;
    j.activate("", {note("a")}, true);
    EXPECT_FALSE(j.activeScope.has_value());
    EXPECT_TRUE(j.mutations.empty());
    const std::vector<Note> notes = {note("a"), note("b"), note("c")};
    j.activate(kScope, notes, false);
    EXPECT_EQ(j.mutations.size(), 3u);
    EXPECT_EQ(j.activeScope, kScope);
    EXPECT_TRUE(j.pendingChanges(kScope, notes).empty());
}

TEST(NoteSyncJournalRecording, OnlyUpdatedAtMovedRecordsNothing) {
    NoteSyncJournal j;
    j.activeScope = kScope;
    Note n = note("a");
    j.recordChange(n, std::nullopt);
    const Uuid revision = j.mutations.at(n.id).revision;
    Note later = n;
    later.updatedAt = later.updatedAt.adding(60);
    j.recordChange(later, n);
    EXPECT_EQ(j.mutations.at(n.id).revision, revision);
    later.body = "changed";
    j.recordChange(later, n);
    EXPECT_NE(j.mutations.at(n.id).revision, revision);
}

TEST(NoteSyncJournalRecording, Deletions) {
    NoteSyncJournal j;
    j.recordDeletion(Uuid::random());
    EXPECT_TRUE(j.mutations.empty());
    const Note unbound = note("u");
    j.recordChange(unbound, std::nullopt);
    j.recordDeletion(unbound.id);
    EXPECT_TRUE(j.mutations.empty());
    j.activeScope = kScope;
    const Note bound = note("b");
    j.recordChange(bound, std::nullopt);
    j.recordDeletion(bound.id);
    const auto pending = j.pendingChanges(kScope, {});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_FALSE(pending[0].content.has_value());
    EXPECT_TRUE(j.hasPendingDeletion(bound.id, kScope));
}

TEST(NoteSyncJournalPending, MissingNotesOrderAndDuplicates) {
    NoteSyncJournal j;
    j.activeScope = kScope;
    Note a = note("a");
    Note b = note("b");
    j.recordChange(a, std::nullopt);
    j.recordChange(b, std::nullopt);
    EXPECT_EQ(j.pendingChanges(kScope, {a}).size(), 1u);
    const auto both = j.pendingChanges(kScope, {b, a});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_LT(both[0].noteID.uuidString(), both[1].noteID.uuidString());
    Note twin = a;
    twin.body = "second";
    const auto dup = j.pendingChanges(kScope, {a, twin});
    const auto it = std::find_if(dup.begin(), dup.end(),
                                 [&](const PendingNoteChange& c) { return c.noteID == a.id; });
    EXPECT_EQ(it->content->body, a.body);
}

TEST(NoteSyncJournalReceipts, AcceptedDuringEditStaysPendingOnTheNewBase) {
    NoteSyncJournal j;
    j.activeScope = kScope;
    Note n = note("a");
    j.recordChange(n, std::nullopt);
    const PendingNoteChange pushed = j.pendingChanges(kScope, {n}).at(0);
    Note edited = n;
    edited.body = "edited meanwhile";
    j.recordChange(edited, n);
    j.markAccepted(kScope, pushed, "v1");
    const auto pending = j.pendingChanges(kScope, {edited});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].remoteVersion, "v1");

    NoteSyncJournal other;
    other.activeScope = "scope-B";
    other.recordChange(n, std::nullopt);
    other.markAccepted(kScope, pushed, "v1");
    EXPECT_TRUE(other.receipts.empty());
}

TEST(NoteSyncJournalReceipts, NoteRemoteVersion) {
    NoteSyncJournal j;
    const Uuid unknown = Uuid::random();
    j.noteRemoteVersion(unknown, "v", false, kScope, true);
    EXPECT_TRUE(j.mutations.empty());
    j.noteRemoteVersion(unknown, "v", false, kScope, false);
    EXPECT_EQ(j.acknowledgedVersion(unknown, kScope), "v");
    EXPECT_FALSE(j.hasPendingEdit(unknown, kScope));
    j.noteRemoteVersion(unknown, "w", false, "", false);
    EXPECT_EQ(j.acknowledgedVersion(unknown, kScope), "v");

    j.activeScope = kScope;
    Note n = note("a");
    j.recordChange(n, std::nullopt);
    j.noteRemoteVersion(n.id, "r2", false, kScope, true);
    EXPECT_TRUE(j.hasPendingEdit(n.id, kScope));
    EXPECT_EQ(j.pendingChanges(kScope, {n}).at(0).remoteVersion, "r2");
}

// The acknowledged serial only ever rises, whatever acknowledges it.
TEST(NoteSyncJournalReceipts, TheAcknowledgedSerialNeverFalls) {
    NoteSyncJournal j;
    j.activeScope = kScope;
    const Note n = note("a");
    j.recordChange(n, std::nullopt);
    const PendingNoteChange change = j.pendingChanges(kScope, {n}).at(0);
    j.markAccepted(kScope, change, "v4", 4);
    EXPECT_EQ(j.acknowledgedSerial(n.id, kScope), 4);
    j.noteRemoteVersion(n.id, "v2", false, kScope, false, 2);
    EXPECT_EQ(j.acknowledgedSerial(n.id, kScope), 4);
    j.noteRemoteVersion(n.id, "v9", false, kScope, true, 9);
    EXPECT_EQ(j.acknowledgedSerial(n.id, kScope), 9);
    j.recordChange(note("other"), std::nullopt);
    EXPECT_EQ(j.acknowledgedSerial(n.id, "another scope"), 0);
}

TEST(NoteSyncJournalJson, RoundTripAndRefusals) {
    NoteSyncJournal empty;
    const std::string text = encodeJsonText(empty);
    EXPECT_EQ(text, R"({"mutations":{},"receipts":{},"cursors":{}})");
    const auto back = decodeJsonText<NoteSyncJournal>(text);
    EXPECT_FALSE(back.activeScope.has_value());
    EXPECT_THROW(decodeJsonText<NoteSyncJournal>("{}"), JsonDecodingError);

    NoteSyncJournal j;
    j.activeScope = kScope;
    Note n = note("a");
    j.recordChange(n, std::nullopt);
    j.recordChange(note("unbound"), n);
    j.receipts[kScope][n.id] = {Uuid::random(), "tag"};
    j.cursors[kScope] = {0, 1, 2, 250};
    // Without serials or notes kept aside the stored form is the one earlier versions wrote.
    const std::string plain = encodeJsonText(j);
    EXPECT_EQ(plain.find("serial"), std::string::npos);
    EXPECT_EQ(plain.find("unreadable"), std::string::npos);
    EXPECT_EQ(plain.find("digest"), std::string::npos);
    j.receipts[kScope][Uuid::random()] = {Uuid::random(), "tag2", 7, std::string(64, 'a')};
    j.unreadable[kScope][Uuid::random()] = UnreadableNoteReason::otherKey;
    j.unreadable[kScope][Uuid::random()] = UnreadableNoteReason::damaged;
    const auto again = decodeJsonText<NoteSyncJournal>(encodeJsonText(j));
    EXPECT_EQ(again.activeScope, j.activeScope);
    EXPECT_EQ(again.mutations, j.mutations);
    EXPECT_EQ(again.receipts, j.receipts);
    EXPECT_EQ(again.cursors, j.cursors);
    EXPECT_EQ(again.unreadable, j.unreadable);
    EXPECT_EQ(again.unreadableCounts(kScope), (UnreadableNoteCounts{1, 1}));

    const std::string lower = R"({"mutations":{"5b9e2c10-3f4a-4d6b-8e1f-0a2b3c4d5e6f":)"
                              R"({"revision":"5b9e2c10-3f4a-4d6b-8e1f-0a2b3c4d5e6f",)"
                              R"("deleted":false}},"receipts":{},"cursors":{}})";
    EXPECT_EQ(decodeJsonText<NoteSyncJournal>(lower).mutations.size(), 1u);
    const std::vector<std::string> refused = {
        R"({"mutations":{"not-a-uuid":{"revision":"5B9E2C10-3F4A-4D6B-8E1F-0A2B3C4D5E6F","deleted":false}},"receipts":{},"cursors":{}})",
        R"({"mutations":{},"receipts":{},"cursors":{"s":"%%%"}})",
        R"({"mutations":{},"receipts":{"s":{"5B9E2C10-3F4A-4D6B-8E1F-0A2B3C4D5E6F":{"localRevision":"5B9E2C10-3F4A-4D6B-8E1F-0A2B3C4D5E6F"}}},"cursors":{}})",
        R"({"mutations":[],"receipts":{},"cursors":{}})",
        R"({"mutations":{"5B9E2C10-3F4A-4D6B-8E1F-0A2B3C4D5E6F":{"revision":"5B9E2C10-3F4A-4D6B-8E1F-0A2B3C4D5E6F"}},"receipts":{},"cursors":{}})",
        R"({"mutations":{},"receipts":{}})",
        R"({"mutations":{},"receipts":{"s":{"5B9E2C10-3F4A-4D6B-8E1F-0A2B3C4D5E6F":{"localRevision":"5B9E2C10-3F4A-4D6B-8E1F-0A2B3C4D5E6F","remoteVersion":"v","serial":-1}}},"cursors":{}})",
        R"({"mutations":{},"receipts":{},"cursors":{},"unreadable":{"s":{"5B9E2C10-3F4A-4D6B-8E1F-0A2B3C4D5E6F":"lost"}}})",
        R"({"mutations":{},"receipts":{},"cursors":{},"unreadable":[]})",
    };
    for (const std::string& bad : refused) {
        EXPECT_THROW(decodeJsonText<NoteSyncJournal>(bad), JsonDecodingError) << bad;
    }
}

// A synced note (pushed, or applied from the server) is acknowledged with the digest of its
// content, and a scan of the library finds what was written without the journal since: an edit,
// a note the journal never saw, one back after an acknowledged deletion. A note synced before
// digests were kept is unverified; everything else is left to the journal.
TEST(NoteSyncJournalScan, FindsWhatNoOneJournaled) {
    NoteSyncJournal j;
    j.activate(kScope, {}, true);
    const auto push = [&j](const Note& n) {
        j.recordChange(n, std::nullopt);
        j.markAccepted(kScope, *j.pendingChange(n.id, kScope, n), "v-" + n.title);
    };
    const Note synced = note("synced");
    const Note edited = note("edited");
    const Note touched = note("touched");
    const Note pulled = note("pulled");
    const Note deleted = note("deleted");
    const Note legacy = note("legacy");
    const Note pending = note("pending");
    const Note gone = note("gone");
    for (const Note& n : {synced, edited, touched, deleted, legacy, gone}) {
        push(n);
    }
    j.noteRemoteVersion(pulled.id, "v-pulled", false, kScope, false, 0,
                        SyncableNote::from(pulled).contentDigest());
    j.recordDeletion(deleted.id);
    j.markAccepted(kScope, *j.pendingChange(deleted.id, kScope, std::nullopt), "deleted");
    j.receipts[kScope][legacy.id].digest.reset();
    j.recordChange(pending, std::nullopt);
    const Note unbound = note("unbound");
    j.mutations[unbound.id] = {Uuid::random(), std::nullopt, false};
    const Note elsewhere = note("elsewhere");
    j.mutations[elsewhere.id] = {Uuid::random(), std::string("scope-B"), false};

    Note editedNow = edited;
    editedNow.body = "written by another program";
    Note touchedNow = touched;
    touchedNow.updatedAt = touched.updatedAt.adding(60);
    const Note madeElsewhere = note("made without the journal");
    const std::vector<Note> library = {synced, editedNow, touchedNow,    pulled,  deleted,
                                       legacy, pending,   madeElsewhere, unbound, elsewhere};
    const NoteSyncJournal::LibraryScan scan = j.scanLibrary(kScope, library);
    std::vector<Uuid> changed;
    for (const Note& n : scan.changed) {
        changed.push_back(n.id);
    }
    EXPECT_EQ(changed, (std::vector<Uuid>{editedNow.id, deleted.id, madeElsewhere.id}));
    ASSERT_EQ(scan.unverified.size(), 1u);
    EXPECT_EQ(scan.unverified[0].first, legacy.id);
    EXPECT_EQ(scan.unverified[0].second, SyncableNote::from(legacy).contentDigest());
    EXPECT_TRUE(j.isUnverified(legacy.id, kScope));

    // Recorded, they are edits to push on the version the server holds.
    j.recordUnjournaledChanges(kScope, scan.changed);
    const auto changes = j.pendingChanges(kScope, library);
    ASSERT_EQ(changes.size(), 4u);
    for (const PendingNoteChange& c : changes) {
        if (c.noteID == editedNow.id) {
            EXPECT_EQ(c.remoteVersion, "v-edited");
            EXPECT_EQ(c.content->body, "written by another program");
        } else if (c.noteID == deleted.id) {
            EXPECT_EQ(c.remoteVersion, "deleted");
            EXPECT_TRUE(c.content.has_value());
        } else if (c.noteID == madeElsewhere.id) {
            EXPECT_FALSE(c.remoteVersion.has_value());
        } else {
            EXPECT_EQ(c.noteID, pending.id);
        }
    }
    EXPECT_TRUE(j.scanLibrary(kScope, library).changed.empty());

    j.adoptDigest(legacy.id, kScope, SyncableNote::from(legacy).contentDigest());
    EXPECT_FALSE(j.isUnverified(legacy.id, kScope));
    EXPECT_TRUE(j.scanLibrary(kScope, library).unverified.empty());
}

// Another process wrote the journal: this one becomes that journal, with its own unsaved
// changes on top, still to be saved.
TEST(NoteSyncJournalUpdates, RebasingKeepsTheUnsavedChanges) {
    const Note mine = note("mine");
    const Note theirs = note("theirs");
    NoteSyncJournal stored;
    stored.activate(kScope, {theirs}, true);
    stored.setCursor(kScope, std::vector<std::uint8_t>{9});
    NoteSyncJournal j;
    j.activate(kScope, {}, true);
    j.markSaved();
    j.recordChange(mine, std::nullopt);
    const NoteSyncJournal::Mutation edit = j.mutations.at(mine.id);

    j.rebaseOnto(stored);
    EXPECT_EQ(j.mutations.at(mine.id), edit);
    EXPECT_TRUE(j.mutations.contains(theirs.id));
    EXPECT_EQ(j.cursors.at(kScope), std::vector<std::uint8_t>{9});
    ASSERT_TRUE(j.hasUnsavedChanges());
    const NoteSyncJournal::Update update = j.takeUpdate();
    ASSERT_EQ(update.notes.size(), 1u);
    EXPECT_EQ(update.notes[0].id, mine.id);
    // Its header came from the stored journal, as nothing changed it here.
    EXPECT_EQ(update.cursors, stored.cursors);
}

// An update holds only the notes changed since the last one, and applied to the journal as it
// was then gives the journal as it is now: edits, receipts, notes kept aside or no longer, a
// forgotten note, the cursor and the scope.
TEST(NoteSyncJournalUpdates, AnUpdateCarriesWhatChangedAndNothingElse) {
    NoteSyncJournal j;
    const std::vector<Note> notes = {note("a"), note("b"), note("c"), note("d"), note("e")};
    j.activate(kScope, notes, true);
    j.keepAside(kScope, notes[2].id, UnreadableNoteReason::otherKey);
    j.markSaved();
    (void)j.takeUpdate();
    const NoteSyncJournal saved = j;
    EXPECT_FALSE(j.hasUnsavedChanges());

    Note edited = notes[0];
    edited.body = "edited";
    j.recordChange(edited, notes[0]);
    j.markAccepted(kScope, *j.pendingChange(notes[1].id, kScope, notes[1]), "v-b", 4);
    j.stopKeepingAside(kScope, notes[2].id);
    j.keepAside(kScope, notes[3].id, UnreadableNoteReason::damaged);
    const Note unbound = note("unbound");
    j.deactivate();
    j.recordChange(unbound, std::nullopt);
    j.recordDeletion(unbound.id);
    j.setCursor(kScope, std::vector<std::uint8_t>{7, 8});
    ASSERT_TRUE(j.hasUnsavedChanges());
    EXPECT_FALSE(j.needsWholeSave());

    const NoteSyncJournal::Update update = j.takeUpdate();
    EXPECT_FALSE(j.hasUnsavedChanges());
    EXPECT_EQ(update.notes.size(), 5u);
    EXPECT_EQ(NoteSyncJournal::Update::fromJson(update.toJson()), update);
    NoteSyncJournal replayed = saved;
    replayed.apply(update);
    EXPECT_EQ(replayed.toJson(), j.toJson());
    // Applying it again changes nothing: a log replayed twice reads the same.
    replayed.apply(update);
    EXPECT_EQ(replayed.toJson(), j.toJson());

    // A failed write leaves its notes to the next update.
    j.keepUnsaved(update);
    EXPECT_EQ(j.takeUpdate(), update);
}

TEST(NoteSyncJournalUpdates, SwitchingSyncOnNeedsAWholeSave) {
    NoteSyncJournal j;
    j.activate(kScope, {note("a")}, true);
    EXPECT_TRUE(j.needsWholeSave());
    j.markSaved();
    EXPECT_FALSE(j.needsWholeSave());
    j.requireWholeSave();
    EXPECT_TRUE(j.hasUnsavedChanges());
}

TEST(NoteSyncJournalUpdates, StrictDecoding) {
    const std::string id = Uuid::random().uuidString();
    for (const std::string& text : std::vector<std::string>{
             R"({"notes":{}})",
             R"({"cursors":{},"notes":{"not-a-uuid":{"receipts":{}}}})",
             R"({"cursors":{},"notes":{")" + id + R"(":{}}})",
             R"({"cursors":{},"notes":{")" + id + R"(":{"receipts":{},"unreadable":{"s":"x"}}}})",
             R"({"cursors":{"s":"%%"},"notes":{}})",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(NoteSyncJournal::Update::fromJson(parseJsonText(text)), JsonDecodingError);
    }
}

} // namespace
} // namespace orlune
