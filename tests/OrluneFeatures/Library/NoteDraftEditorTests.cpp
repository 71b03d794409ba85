/*
 * Drives a note draft editor on top of a notes model and a controllable store, and checks when
 * edits are written, with which text, and what survives when a list action, a take or a delete
 * comes in between. The editor holds the draft and hands its saves to the model, which runs them
 * in one chain with its own loads and deletes. Edits wait for a debounce on a manually advanced
 * executor, so time passes only where a test advances it. Results are read from the store's inner
 * object, so they show what was written and not what the editor or the model still holds.
 */
#include "OrluneFeatures/Library/NoteDraftEditor.hpp"
#include "tests/OrluneFeatures/Fakes/LibraryFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace librarytest;
using namespace std::chrono_literals;

class EditorTest : public LibraryTest {
protected:
    // Declared before the model because members are initialised in declaration order and the
    // model's initialiser uses this one.
    std::shared_ptr<RecordingAudioStore> audio = std::make_shared<RecordingAudioStore>();
    std::shared_ptr<NotesViewModel> notes =
        std::make_shared<NotesViewModel>(store, audio, clock, executor);

    // Stores the note directly and then loads, so the model already lists it when an editor opens
    // on it; newNote alone stores nothing.
    Note seeded(std::string title, std::string body) {
        Note n = notes->newNote(std::move(title));
        n.body = std::move(body);
        seed(store->inner().upsertNote(n));
        await(notes->load());
        return n;
    }
    // The tests advance the executor by this same 500 ms to trigger a save, so the two have to
    // change together.
    std::shared_ptr<NoteDraftEditor> editor(const Note& note) {
        return std::make_shared<NoteDraftEditor>(note, notes, Duration::milliseconds(500),
                                                 executor);
    }
    std::optional<Note> storedOne(const Uuid& id) {
        for (const Note& n : await(store->inner().allNotes())) {
            if (n.id == id) {
                return n;
            }
        }
        return std::nullopt;
    }
};

TEST_F(EditorTest, TypingSavesOnceADebounceAfterTheLastEditWithTheLastText) {
    const Note n = seeded("", "");
    const auto e = editor(n);
    store->forgetCalls();
    for (const char* text : {"H", "He", "Hel", "Hell", "Hello"}) {
        e->setBody(text);
        executor.advanceBy(400ms);
    }
    EXPECT_EQ(store->count("upsertNote"), 0u) << "no pause longer than the debounce yet";
    // Each edit restarted the wait, so 2000 ms of typing saved nothing. The loop left 400 ms
    // elapsed since "Hello"; 99 more make 499, and the next millisecond reaches the 500 ms edge.
    executor.advanceBy(99ms);
    EXPECT_EQ(store->count("upsertNote"), 0u) << "one millisecond before the edge";
    executor.advanceBy(1ms);
    EXPECT_EQ(store->count("upsertNote"), 1u);
    EXPECT_EQ(storedOne(n.id)->body, "Hello");
}

TEST_F(EditorTest, WritingTheSameTextSchedulesNothingButIsAnnounced) {
    const Note n = seeded("Plan", "body");
    const auto e = editor(n);
    Announcements announced(*e, NoteDraftEditor::Property::note);
    store->forgetCalls();
    e->setTitle("Plan");
    e->setBody("body");
    // Twice the debounce, so a save scheduled by either write would have run by now.
    executor.advanceBy(1s);
    EXPECT_TRUE(store->calls().empty());
    EXPECT_EQ(announced.count(), 2);
}

TEST_F(EditorTest, ClearingTitleAndBodyDeletesTheNoteUndoably) {
    const Note n = seeded("Plan", "body");
    const auto e = editor(n);
    e->setTitle("");
    e->setBody(" ");
    // Whitespace counts as blank, so the debounced save of this draft ends as a delete in the
    // model. The undo record holds the note as it was before it was emptied, not the blank draft.
    executor.advanceBy(500ms);
    EXPECT_EQ(storedOne(n.id), std::nullopt);
    EXPECT_TRUE(e->noteRemoved({n}, notes->notes()));
    EXPECT_EQ(notes->lastDeleted(), n);
}

TEST_F(EditorTest, ASaveOfANoteRemovedMeanwhileIsDroppedAtItsTurn) {
    const Note n = seeded("Plan", "body");
    const auto e = editor(n);
    store->hold("deleteNote");
    start(notes->delete_(n));
    // Lets the delete reach the held store call, so that the save made below has to queue behind
    // it.
    idle();
    // The pane: whenever the list changes it asks whether the open note left it.
    std::vector<Note> shown = notes->notes();
    bool removed = false;
    const Subscription pane = notes->observe(NotesViewModel::Property::notes, [&] {
        if (e->noteRemoved(shown, notes->notes())) {
            removed = true;
            // The cancel runs inside the list's change notification, after the delete and ahead of
            // the queued save's turn. Without it that save could bring the note back.
            e->cancelPending();
        }
        // Updated after the check, because noteRemoved needs the list as it was before this change
        // as well as the current one.
        shown = notes->notes();
    });
    e->setBody("typed while the delete runs");
    executor.advanceBy(500ms);
    // The debounced save is now queued behind the delete.
    store->stopHolding();
    store->releaseAll();
    idle();
    executor.advanceBy(1s);
    EXPECT_TRUE(removed);
    EXPECT_EQ(storedOne(n.id), std::nullopt) << "the deleted note is not written back";
    EXPECT_TRUE(notes->notes().empty());
}

TEST_F(EditorTest, ANewNoteNeverSavedIsNotRemoved) {
    const Note fresh = notes->newNote("");
    const auto e = editor(fresh);
    // Removal means the note was in the earlier list and is missing from the later one. A note
    // never saved was in neither, and below it is a different note that left.
    EXPECT_FALSE(e->noteRemoved({}, {}));
    const Note other = seeded("Other", "x");
    EXPECT_FALSE(e->noteRemoved({other}, {}));
}

TEST_F(EditorTest, TheEditorKeepsPinFolderAndATitleSetInTheListMeanwhile) {
    const Note n = seeded("", "notes from the call");
    const auto e = editor(n);
    const Uuid folder = Uuid::random();
    // These three changes go through the list, while the editor was opened on a copy that is
    // unpinned, unfiled and untitled. Writing that whole copy back would undo them, so a save may
    // carry only what was edited here.
    await(notes->togglePin(n));
    await(notes->move(n, folder));
    await(notes->rename(n, "From the list"));
    e->setBody("notes from the call, edited");
    executor.advanceBy(500ms);
    const Note after = *storedOne(n.id);
    EXPECT_EQ(after.body, "notes from the call, edited");
    EXPECT_TRUE(after.pinned);
    EXPECT_EQ(after.folderID, folder);
    EXPECT_EQ(after.title, "From the list") << "the editor did not touch the title";

    e->setTitle("Typed here");
    executor.advanceBy(500ms);
    EXPECT_EQ(storedOne(n.id)->title, "Typed here") << "once edited here, the title is written";
}

TEST_F(EditorTest, ATakeIsSavedAtOnceWithThePendingEditsAndLaterEditsKeepIt) {
    const Note n = seeded("", "first");
    const auto e = editor(n);
    e->setBody("first, edited");
    store->forgetCalls();
    const RecordedAudio recording =
        RecordedAudio::fromSeconds(Uuid::random().uuidString() + ".m4a", 2);
    // The take is trimmed and joined to the body with a blank line. It does not wait for the
    // debounce but absorbs the save already pending, hence the single write counted below.
    e->appendDictation("  second take ", recording, std::optional<std::string>("second tayk"));
    EXPECT_EQ(e->body(), "first, edited\n\nsecond take") << "shown at once";
    store->hold("upsertNote");
    idle();
    // Typed while the take's write is held: it must miss that write and reach the store with the
    // next debounced one.
    e->setBody(e->body() + " and more");
    store->stopHolding();
    store->releaseAll();
    idle();
    EXPECT_EQ(store->count("upsertNote"), 1u) << "the edits and the take in one write";
    EXPECT_EQ(storedOne(n.id)->body, "first, edited\n\nsecond take");
    EXPECT_EQ(storedOne(n.id)->audio, recording);

    executor.advanceBy(500ms);
    const Note after = *storedOne(n.id);
    EXPECT_EQ(after.body, "first, edited\n\nsecond take and more")
        << "the edit typed while the take was saved is not lost";
    EXPECT_EQ(after.audio, recording);
    // The raw text is the body before the take plus the raw take, "tayk" included. The words typed
    // afterwards go into the body only.
    EXPECT_EQ(after.rawBody, "first, edited\n\nsecond tayk");
}

TEST_F(EditorTest, AReplacedRecordingsFileGoesAfterTheSaveThatReplacedIt) {
    const RecordedAudio old = RecordedAudio::fromSeconds(Uuid::random().uuidString() + ".m4a", 1);
    Note n = notes->newNote("");
    n.body = "first";
    n.audio = old;
    seed(store->inner().upsertNote(n));
    const auto e = editor(n);
    const RecordedAudio fresh = RecordedAudio::fromSeconds(Uuid::random().uuidString() + ".m4a", 2);
    // Fails just the next write. The stored note then still refers to the old recording, so its
    // file has to stay.
    store->fail("upsertNote", 1);
    e->appendDictation("second", fresh, std::nullopt);
    idle();
    EXPECT_TRUE(audio->removed.empty()) << "not saved, so the old file is still the note's";
    // The draft still carries the new recording after the failure, so this ordinary edit saves it
    // too, and only then may the old file go.
    e->setBody(e->body() + "!");
    executor.advanceBy(500ms);
    EXPECT_EQ(audio->removed, std::vector<std::string>{old.filename});
    EXPECT_EQ(storedOne(n.id)->audio, fresh);
}

TEST_F(EditorTest, BlankTextsChangeAndCancelNothing) {
    const Note n = seeded("", "body");
    const auto e = editor(n);
    e->setBody("body!");
    // Both calls carry nothing but whitespace and no recording. They must also leave alone the
    // save that setBody has just scheduled.
    e->appendDictation(" \n", std::nullopt, std::nullopt);
    e->append("\t ");
    EXPECT_EQ(e->body(), "body!");
    executor.advanceBy(500ms);
    EXPECT_EQ(storedOne(n.id)->body, "body!") << "the pending save still ran";
}

// One body and appended text with the joined result. Whitespace at the end of the body and around
// the text is cut before joining, so "one \n\n " and "  two\n" give "one\n\ntwo"; a blank body
// vanishes together with the separator.
struct AppendBelowCase {
    // Becomes part of the test name, where GoogleTest accepts only letters, digits and
    // underscores, and it must be unique.
    const char* name;
    std::string body;
    std::string text;
    std::string expected;
};

class AppendBelow : public EditorTest, public ::testing::WithParamInterface<AppendBelowCase> {};

TEST_P(AppendBelow, LeavesExactlyOneBlankLine) {
    const Note n = seeded("", GetParam().body);
    const auto e = editor(n);
    e->append(GetParam().text);
    EXPECT_EQ(e->body(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppendBelow,
                         ::testing::Values(AppendBelowCase{"plain", "one", "two", "one\n\ntwo"},
                                           AppendBelowCase{"trailingBlanks", "one \n\n ", "  two\n",
                                                           "one\n\ntwo"},
                                           AppendBelowCase{"emptyBody", "", "two", "two"},
                                           AppendBelowCase{"blankBody", " \n", "two", "two"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(EditorTest, AReplacementCanBeUndoneWhileTheBodyIsStillItsResult) {
    const Note n = seeded("", "source text");
    const auto e = editor(n);
    EXPECT_TRUE(e->bodyEquals("source text"));
    // The second argument is the text the replacement was made from. If the body no longer equals
    // it, the call returns false and changes nothing.
    EXPECT_FALSE(e->replaceBody("reshaped", "other text")) << "the body changed meanwhile";
    EXPECT_EQ(e->body(), "source text");

    EXPECT_TRUE(e->replaceBody("reshaped", "source text"));
    EXPECT_EQ(e->replacement(), (NoteDraftEditor::Replacement{"source text", "reshaped"}));
    EXPECT_TRUE(e->canUndoReplacement());
    e->undoReplacement();
    EXPECT_EQ(e->body(), "source text");
    EXPECT_EQ(e->replacement(), std::nullopt);

    e->replaceBody("reshaped", "source text");
    // Once the body differs from the replacement's result, undo is refused and does nothing, since
    // restoring the source would discard what was typed.
    e->setBody("reshaped, then typed");
    EXPECT_FALSE(e->canUndoReplacement());
    e->undoReplacement();
    EXPECT_EQ(e->body(), "reshaped, then typed");
    executor.advanceBy(500ms);
    EXPECT_EQ(storedOne(n.id)->body, "reshaped, then typed");
}

TEST_F(EditorTest, FlushSavesPendingEditsAtOnceAndNothingWhenNothingIsPending) {
    const Note n = seeded("", "body");
    const auto e = editor(n);
    store->forgetCalls();
    e->flush();
    idle();
    EXPECT_TRUE(store->calls().empty());

    e->setBody("edited");
    // The flush takes over the pending save instead of adding one, so letting the debounce time
    // run out afterwards writes nothing more.
    e->flush();
    idle();
    EXPECT_EQ(storedOne(n.id)->body, "edited") << "no debounce";
    store->forgetCalls();
    executor.advanceBy(1s);
    EXPECT_EQ(store->count("upsertNote"), 0u) << "the debounced save was turned into the flush";
}

TEST_F(EditorTest, AFlushWhileADebouncedSaveWaitsInTheChainLosesNothing) {
    const Note n = seeded("", "body");
    const auto e = editor(n);
    // The held load occupies the chain. After 500 ms the save has left the timer but still waits
    // behind the load, so the flush arrives when the edit is neither scheduled nor stored.
    store->hold("allNotes");
    start(notes->load());
    idle();
    e->setBody("edited");
    executor.advanceBy(500ms);
    e->flush();
    store->stopHolding();
    store->releaseAll();
    idle();
    EXPECT_EQ(storedOne(n.id)->body, "edited");
}

} // namespace
} // namespace orlune
