/*
 * Checks how the notes model saves, deletes, restores, extends, titles and searches notes, over a
 * store whose calls can be held, failed and counted. Writes pass through a single chain, and
 * appends, pins, moves and renames build on the note as stored at their turn, so a stale copy
 * handed in by the caller does not undo earlier work. A delete leaves an undo record that keeps
 * the note's recording until a newer deletion or an explicit clear drops it. Many tests look at
 * both the model's state and the inner store, because the two have to agree.
 */
#include "OrluneFeatures/Library/NotesViewModel.hpp"
#include "tests/OrluneFeatures/Fakes/LibraryFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace librarytest;

// The default argument is evaluated on each call, so two takes get different file names unless a
// test passes the same id.
RecordedAudio take(const Uuid& id = Uuid::random()) {
    return RecordedAudio::fromSeconds(id.uuidString() + ".m4a", 3.5);
}

class NotesTest : public LibraryTest {
protected:
    std::shared_ptr<RecordingAudioStore> audio = std::make_shared<RecordingAudioStore>();
    std::shared_ptr<NotesViewModel> model =
        std::make_shared<NotesViewModel>(store, audio, clock, executor);

    // Stores the note without loading it, so a test that needs it in the model's list has to call
    // load() itself.
    Note seeded(std::string title, std::string body, std::optional<RecordedAudio> recording = {}) {
        Note n = model->newNote(std::move(title));
        n.body = std::move(body);
        n.audio = std::move(recording);
        seed(store->inner().upsertNote(n));
        return n;
    }
    std::vector<Note> stored() { return await(store->inner().allNotes()); }
    std::optional<Note> storedOne(const Uuid& id) {
        for (const Note& n : stored()) {
            if (n.id == id) {
                return n;
            }
        }
        return std::nullopt;
    }
};

TEST_F(NotesTest, ANewNoteIsUnsavedAndFiledInTheDefaultFolder) {
    const Uuid inbox = Uuid::random();
    model->setDefaultFolderID([inbox] { return std::optional(inbox); });
    const Note n = model->newNote("Plan");
    EXPECT_EQ(n.title, "Plan");
    EXPECT_EQ(n.body, "");
    EXPECT_EQ(n.createdAt, clock->now());
    EXPECT_EQ(n.updatedAt, clock->now());
    EXPECT_EQ(n.folderID, inbox);
    EXPECT_FALSE(n.pinned);
    // A new note is only a value; it reaches the store with its first save.
    EXPECT_TRUE(store->calls().empty());
}

TEST_F(NotesTest, UpdateSavesTitleAndBodyAsGivenWithANewDate) {
    const Note n = seeded("", "draft");
    // Moves the clock so that the new update date differs from the seeded one.
    clock->advance(60);
    await(model->update(n, " Plan ", "final\n"));
    const Note after = *storedOne(n.id);
    // Neither text is trimmed here, unlike the title given to rename and the text given to
    // saveAsNote.
    EXPECT_EQ(after.title, " Plan ");
    EXPECT_EQ(after.body, "final\n");
    EXPECT_EQ(after.updatedAt, clock->now());
    EXPECT_EQ(model->notes(), std::vector<Note>{after});
}

TEST_F(NotesTest, ANoteSavedBlankIsDeletedWithAnUndoRecordAndItsRecordingKept) {
    const RecordedAudio recording = take();
    const Note n = seeded("Plan", "draft", recording);
    await(model->load());
    // A title and a body of whitespace alone count as blank, which turns the save into a delete.
    await(model->update(n, " ", "\n"));
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(model->lastDeleted(), n) << "the note as it was before it was emptied";
    EXPECT_TRUE(audio->removed.empty()) << "the recording stays while the deletion can be undone";

    await(model->undoDelete());
    EXPECT_EQ(storedOne(n.id), std::optional<Note>(n)) << "back with its text and its recording";
    EXPECT_TRUE(audio->removed.empty());
}

TEST_F(NotesTest, ADeletedNotesRecordingGoesOnlyWhenItsUndoRecordIsDropped) {
    const RecordedAudio first = take();
    const RecordedAudio second = take();
    const Note a = seeded("A", "a", first);
    const Note b = seeded("B", "b", second);
    await(model->load());

    await(model->delete_(a));
    EXPECT_TRUE(audio->removed.empty());
    // Taken before the second delete, so that it names a record which is about to be replaced.
    const DeletionKey aOffer = *model->lastDeletedKey();
    await(model->delete_(b));
    EXPECT_EQ(audio->removed, std::vector<std::string>{first.filename})
        << "a newer deletion drops the older record, and with it the file";

    // A key that no longer matches the current record is ignored; otherwise a late dismissal of
    // the first offer would drop the second note's undo and its file.
    model->clearLastDeleted(aOffer);
    EXPECT_EQ(model->lastDeleted(), b) << "an old offer going away leaves the newer one";
    EXPECT_EQ(audio->removed.size(), 1u);
    model->clearLastDeleted(*model->lastDeletedKey());
    EXPECT_EQ(audio->removed, (std::vector<std::string>{first.filename, second.filename}));
}

TEST_F(NotesTest, SavingANoteThatWasNeverStoredBlankDeletesNothing) {
    const Note fresh = model->newNote("");
    await(model->update(fresh, "", " "));
    // The store never held this note, so there is nothing to delete, nothing to undo and no error
    // to report.
    EXPECT_EQ(store->count("deleteNote"), 0u);
    EXPECT_EQ(model->lastDeleted(), std::nullopt);
    EXPECT_EQ(model->lastErrorMessage(), std::nullopt);
}

TEST_F(NotesTest, AFailedDeleteKeepsTheNoteAndItsFileAndOffersNoUndo) {
    const RecordedAudio recording = take();
    const Note n = seeded("Plan", "draft", recording);
    await(model->load());
    // Fails the next delete only. The recording has to survive because the stored note still
    // refers to it.
    store->fail("deleteNote", 1);
    await(model->delete_(n));
    EXPECT_EQ(model->lastDeleted(), std::nullopt);
    EXPECT_EQ(model->lastErrorMessage(), "Couldn\u2019t delete note");
    EXPECT_TRUE(logs.contains("Notes", "deleteNote failed: disk I/O error"));
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_TRUE(audio->removed.empty());

    store->fail("upsertNote", 1);
    await(model->update(n, "Plan", "edited"));
    EXPECT_EQ(model->lastErrorMessage(), "Couldn\u2019t save note");
    EXPECT_TRUE(logs.contains("Notes", "upsert note failed: disk I/O error"));
    // The same save now succeeds, and that success clears the earlier error message.
    await(model->update(n, "Plan", "edited"));
    EXPECT_EQ(model->lastErrorMessage(), std::nullopt);
}

TEST_F(NotesTest, UpdatesAndAppendsGoThroughOneChainAndAnAppendKeepsAnEarlierEdit) {
    const Note n = seeded("", "first");
    store->hold("upsertNote");
    // The edit is built from the note as shown; the take is appended to that same copy.
    Handle<void> edit = start(model->update(n, "", "first, edited"));
    // Gets the same stale note, whose body is "first". The result still begins with "first,
    // edited", so the append works on what the edit has saved and not on its argument.
    Handle<Note> append =
        start(model->appendDictation("second", n, std::nullopt, std::optional<std::string>()));
    idle();
    EXPECT_EQ(store->count("upsertNote"), 1u) << "the append waits for the edit";
    store->stopHolding();
    store->releaseAll();
    idle();
    EXPECT_TRUE(edit.done());
    EXPECT_EQ(append.get().body, "first, edited\n\nsecond");
    EXPECT_EQ(storedOne(n.id)->body, "first, edited\n\nsecond");
}

TEST_F(NotesTest, AnAppendReplacesTheRecordingAndRemovesTheOldFileOnlyAfterASuccessfulSave) {
    const RecordedAudio old = take();
    const Note n = seeded("", "first", old);
    // Same file name with another duration: the note goes on using that file, so removing it as
    // the old recording would lose the new one.
    const RecordedAudio same = RecordedAudio::fromSeconds(old.filename, 9);
    await(model->appendDictation("more", n, same, std::nullopt));
    EXPECT_TRUE(audio->removed.empty()) << "the same file name keeps the file";

    const RecordedAudio fresh = take();
    store->fail("upsertNote", 1);
    // The note keeps its old recording when this write fails, so the file is removed only by the
    // successful retry below.
    await(model->appendDictation("again", n, fresh, std::nullopt));
    EXPECT_TRUE(audio->removed.empty()) << "a failed save keeps the old file";
    EXPECT_EQ(model->lastErrorMessage(), "Couldn\u2019t save note");

    const Note appended = await(model->appendDictation("again", n, fresh, "again raw"));
    EXPECT_EQ(audio->removed, std::vector<std::string>{old.filename});
    EXPECT_EQ(appended.audio, fresh);
    // The raw text builds on the saved body. The first take had no raw version and counts with its
    // own text, and the failed attempt left no trace, so "again" is not doubled.
    EXPECT_EQ(appended.rawBody, "first\n\nmore\n\nagain raw");
}

TEST_F(NotesTest, ABlankTakeOnANoteWithoutContentSavesNothingAndRemovesTheTakesFile) {
    const Note fresh = model->newNote("");
    const RecordedAudio recording = take();
    const Note result = await(model->appendDictation("  ", fresh, recording, std::nullopt));
    // No note will refer to this recording, so its file is removed at once instead of being left
    // behind.
    EXPECT_EQ(result.audio, std::nullopt);
    EXPECT_EQ(audio->removed, std::vector<std::string>{recording.filename});
    EXPECT_EQ(store->count("upsertNote"), 0u);
}

TEST_F(NotesTest, PinFolderAndTitleChangeOneFieldOfTheStoredNoteAndKeepItsDate) {
    const Note shown = seeded("", "body");
    const Uuid folder = Uuid::random();
    // All three start from the same stale copy without waiting for each other. Each changes one
    // field of the stored note, so none of them overwrites the others' results.
    start(model->togglePin(shown));
    start(model->move(shown, folder));
    start(model->rename(shown, "  Plan \n"));
    idle();
    const Note after = *storedOne(shown.id);
    EXPECT_TRUE(after.pinned);
    EXPECT_EQ(after.folderID, folder);
    EXPECT_EQ(after.title, "Plan");
    // These changes leave the date alone, so they do not move the note in a list ordered by it.
    EXPECT_EQ(after.updatedAt, shown.updatedAt);
    EXPECT_EQ(model->notes(), std::vector<Note>{after});

    // Listed, a note's pin or deletion reads that note alone and changes the list in place.
    store->forgetCalls();
    await(model->togglePin(after));
    await(model->delete_(after));
    EXPECT_EQ(store->calls(),
              (std::vector<std::string>{"note", "upsertNote", "note", "deleteNote"}));
    EXPECT_TRUE(model->notes().empty());
    // The copy passed to the delete was still pinned, but the undo record shows the unpinned note,
    // so it was taken from the store.
    EXPECT_FALSE(model->lastDeleted()->pinned);
}

TEST_F(NotesTest, AutoTitleLeavesTitledAndBlankNotesAloneAndKeepsATitleSetMeanwhile) {
    const Note titled = seeded("Mine", "body");
    const Note blank = seeded("", "  ");
    const Note open = seeded("", "notes from the call");
    await(model->load());
    int asked = 0;
    // Counts its calls, so the test can tell a note skipped beforehand from one whose generated
    // title was thrown away.
    const NotesViewModel::TitleGenerator generator = [&asked](std::string) -> Task<std::string> {
        ++asked;
        return ready(std::string(" Call notes "));
    };
    await(model->autoTitle(titled.id, generator));
    await(model->autoTitle(blank.id, generator));
    EXPECT_EQ(asked, 0);
    await(model->autoTitle(open.id, generator));
    // The generated " Call notes " is trimmed before it is stored.
    EXPECT_EQ(storedOne(open.id)->title, "Call notes");
    EXPECT_EQ(storedOne(open.id)->updatedAt, open.updatedAt);

    const Note other = seeded("", "another body");
    await(model->load());
    // Holds the store calls so that the titling and the rename are both under way at once; the
    // typed title has to win over the generated one.
    store->hold("*");
    Handle<void> titling = start(model->autoTitle(other.id, generator));
    Handle<void> rename = start(model->rename(other, "Typed"));
    idle();
    store->stopHolding();
    store->releaseAll();
    idle();
    EXPECT_TRUE(titling.done() && rename.done());
    EXPECT_EQ(storedOne(other.id)->title, "Typed");
}

TEST_F(NotesTest, VisibleNotesSearchTheTitleAndBodyNotTheRawBody) {
    Note spoken = seeded("", "Buy milk.");
    spoken.rawBody = "buy some milk please";
    seed(store->inner().upsertNote(spoken));
    seeded("Team meeting", "agenda");
    await(model->load());
    EXPECT_EQ(model->visibleNotes(LibraryFolderFilter::all(), "  ").size(), 2u);
    EXPECT_EQ(model->visibleNotes(LibraryFolderFilter::all(), "MEETING").size(), 1u);
    // "please" occurs only in the raw body, which the search leaves out.
    EXPECT_TRUE(model->visibleNotes(LibraryFolderFilter::all(), "please").empty());

    Announcements announced(*model, NotesViewModel::Property::searchText);
    model->setSearchText("milk");
    model->setSearchText("milk");
    // The second call sets the text it already has, so only the first is announced.
    EXPECT_EQ(announced.count(), 1);
}

TEST_F(NotesTest, SaveAsNoteStoresTheTrimmedTextAsANewNote) {
    EXPECT_FALSE(await(model->saveAsNote(" \n ")));
    // Blank text is refused before the store is asked for anything.
    EXPECT_TRUE(store->calls().empty());

    EXPECT_TRUE(await(model->saveAsNote("  - one\n- two \n")));
    ASSERT_EQ(stored().size(), 1u);
    // Only the outer whitespace is cut; the line break between the two items stays, and the title
    // is left empty.
    EXPECT_EQ(stored().front().body, "- one\n- two");
    EXPECT_EQ(stored().front().title, "");

    store->fail("upsertNote", 1);
    EXPECT_FALSE(await(model->saveAsNote("another")));
    EXPECT_EQ(model->lastErrorMessage(), "Couldn\u2019t save note");
}

} // namespace
} // namespace orlune
