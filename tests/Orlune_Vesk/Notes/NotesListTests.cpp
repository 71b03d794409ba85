// The notes list over the real workspace: what a row shows and says, the empty state and the
// no-matches line, search and folder filters, the context menu, and the undo banner's wait in
// virtual time.

#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/FolderPicker.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/SearchField.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesSearchCache.hpp"
#include "tests/Orlune_Vesk/Notes/NotesPaneRig.hpp"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace orlune {
namespace {

using notestest::NotesRig;

Note noteWith(std::string title, std::string body, bool pinned) {
    Note note;
    note.title = std::move(title);
    note.body = std::move(body);
    note.pinned = pinned;
    return note;
}

TEST(NoteRow, TitleAndSpokenLabel) {
    struct Case {
        Note note;
        QString title;
        QString label;
    };
    const std::vector<Case> cases{
        {noteWith("Groceries", "eggs, milk", false), "Groceries", "Groceries, eggs, milk"},
        {noteWith("", "eggs", false), "Untitled", "Untitled, eggs"},
        // A title of spaces is shown as it is.
        {noteWith("  ", "eggs", false), "  ", "  , eggs"},
        {noteWith("", "", true), "Untitled", "Untitled, Pinned"},
        {noteWith("Plan", "", true), "Plan", "Plan, Pinned"},
        {noteWith("Plan", "steps", true), "Plan", "Plan, Pinned, steps"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NotesListModel::title(c.note), c.title);
        EXPECT_EQ(NotesListModel::spokenLabel(c.note), c.label);
    }
}

TEST(NotesList, AnEmptyLibraryShowsOnlyTheHeaderAndTheEmptyState) {
    NotesRig rig;
    rig.await(rig.notes->load());
    rig.show();
    NotesListPane& list = rig.list();
    EXPECT_FALSE(list.showsLibrary());
    EXPECT_TRUE(list.emptyState()->isVisible());
    EXPECT_FALSE(list.searchField()->isVisible());
    EXPECT_TRUE(list.newButton()->isVisible());
    // Ctrl+F finds no search field to focus.
    QTest::keyClick(&rig.window.root, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(list.searchField()->field()->hasFocus());
}

TEST(NotesList, SearchAndFoldersNarrowTheListAndSayWhenNothingMatches) {
    NotesRig rig;
    const std::optional<Folder> work = rig.await(rig.folders->create("Work"));
    ASSERT_TRUE(work);
    rig.seed("Groceries", "eggs and milk", 10);
    rig.seed("", "call the plumber about the sink", 20);
    const Note filed = rig.seed("Roadmap", "quarterly goals", 30);
    rig.await(rig.notes->move(filed, work->id));
    rig.show();
    NotesListPane& list = rig.list();
    ASSERT_TRUE(list.showsLibrary());
    EXPECT_EQ(rig.listedTitles(), (std::vector<std::string>{"Roadmap", "", "Groceries"}));

    struct Case {
        std::string query;
        LibraryFolderFilter filter;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases{
        // Only spaces: every note of the folder.
        {"   ", LibraryFolderFilter::all(), {"Roadmap", "", "Groceries"}},
        // Capitals find lower case; a note without a title by the words of its body.
        {"PLUMBER", LibraryFolderFilter::all(), {""}},
        {"milk", LibraryFolderFilter::all(), {"Groceries"}},
        {"", LibraryFolderFilter::folder(work->id), {"Roadmap"}},
        {"", LibraryFolderFilter::unfiled(), {"", "Groceries"}},
        {"milk", LibraryFolderFilter::folder(work->id), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        list.setFolderFilter(c.filter);
        QLineEdit* field = list.searchField()->field();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromStdString(c.query));
        rig.settle();
        EXPECT_EQ(rig.notes->searchText(), c.query);
        EXPECT_EQ(rig.listedTitles(), c.titles);
        // The controls stay; the results say when nothing is left.
        EXPECT_TRUE(list.searchField()->isVisible());
        EXPECT_EQ(list.noMatches()->isVisible(), c.titles.empty());
        EXPECT_EQ(list.list()->isVisible(), !c.titles.empty());
    }
}

TEST(NotesList, TheListsSearchGivesWhatTheNotesModelGives) {
    NotesRig rig;
    const std::optional<Folder> work = rig.await(rig.folders->create("Work"));
    ASSERT_TRUE(work);
    // Equal dates (the id decides), pins, a title of spaces, accents and capitals.
    rig.seed("Caf\u00C9 plans", "Meet at the caf\u00E9", 10);
    rig.seed("   ", "sp\u00E4ter anrufen", 10, std::nullopt, true);
    rig.seed("", "", 10);
    const Note filed = rig.seed("Roadmap", "Quarterly GOALS", 40);
    rig.seed("roadmap notes", "goals for q3", 30, std::nullopt, true);
    rig.await(rig.notes->move(filed, work->id));
    NotesSearchCache cache;
    cache.setNotes(rig.notes->notes());
    for (const std::string query : {"", " ", "caf\u00E9", "CAF\u00C9", "goals", "sp\u00C4ter",
                                    "untitled", "roadmap", "zzz"}) {
        for (const LibraryFolderFilter& filter :
             {LibraryFolderFilter::all(), LibraryFolderFilter::unfiled(),
              LibraryFolderFilter::folder(work->id)}) {
            SCOPED_TRACE(query);
            EXPECT_EQ(cache.visibleNotes(filter, query), rig.notes->visibleNotes(filter, query));
        }
    }
}

TEST(NotesList, CtrlFMovesTheFocusIntoTheSearchField) {
    NotesRig rig;
    rig.seed("One", "first", 1);
    rig.show();
    rig.window.root.activateWindow();
    rig.list().list()->setFocus();
    QTest::keyClick(rig.list().list(), Qt::Key_F, Qt::ControlModifier);
    rig.settle();
    EXPECT_TRUE(rig.list().searchField()->field()->hasFocus());
}

TEST(NotesList, PinningKeepsTheUpdateDateAndPutsTheNoteFirst) {
    NotesRig rig;
    const Note older = rig.seed("Older", "a", 10);
    rig.seed("Newer", "b", 20);
    rig.show();
    QMenu* menu = rig.list().makeContextMenu(older, &rig.window.root);
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), "Pin");
    EXPECT_EQ(entries[1]->text(), "Move to folder\u2026");
    EXPECT_EQ(entries[2]->text(), "Delete");
    entries[0]->trigger();
    rig.settle();
    EXPECT_EQ(rig.listedTitles(), (std::vector<std::string>{"Older", "Newer"}));
    const std::optional<Note> stored = rig.stored(older.id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->pinned);
    EXPECT_EQ(stored->updatedAt, older.updatedAt);
    QMenu* again = rig.list().makeContextMenu(*stored, &rig.window.root);
    EXPECT_EQ(again->actions()[0]->text(), "Unpin");
}

TEST(NotesList, TheOpenNoteIsHighlightedAndNothingElse) {
    NotesRig rig;
    const Note a = rig.seed("A", "a", 10);
    const Note b = rig.seed("B", "b", 20);
    NotesPaneView& pane = rig.show();
    NotesListModel* rows = rig.list().rows();
    const auto highlighted = [&] {
        std::vector<bool> out;
        for (int row = 0; row < rows->rowCount(); ++row) {
            out.push_back(rows->index(row).data(NotesListModel::selectedRole).toBool());
        }
        return out;
    };
    EXPECT_EQ(highlighted(), (std::vector<bool>{false, false}));
    rig.click(a);
    EXPECT_EQ(pane.editor()->note().id, a.id);
    EXPECT_EQ(highlighted(), (std::vector<bool>{false, true}));
    (void)b;
}

TEST(NotesList, DeleteShowsTheBannerForFourSecondsAndUndoBringsTheNoteBack) {
    NotesRig rig;
    const Note note = rig.seed("Keep me", "body", 10);
    rig.show();
    NotesListPane& list = rig.list();
    list.deleteNote(note);
    rig.settle();
    EXPECT_TRUE(rig.listedTitles().empty());
    ASSERT_TRUE(list.undoBanner()->isVisible());
    EXPECT_EQ(test::spoken(list.undoBanner()).name, "Deleted note");
    test::pressAccessibly(list.undoBanner()->undoButton());
    rig.settle();
    EXPECT_EQ(rig.listedTitles(), (std::vector<std::string>{"Keep me"}));
    EXPECT_FALSE(list.undoBanner()->isVisible());

    // Without an undo the offer ends after 4 seconds, and the note is gone for good.
    list.deleteNote(note);
    rig.settle();
    rig.main.advanceBy(std::chrono::milliseconds(3900));
    rig.settle();
    EXPECT_TRUE(list.undoBanner()->isVisible());
    rig.main.advanceBy(std::chrono::milliseconds(200));
    rig.settle();
    EXPECT_FALSE(list.undoBanner()->isVisible());
    EXPECT_FALSE(rig.notes->lastDeleted());
}

TEST(NotesList, TwoQuickDeletionsEachKeepTheirOwnUndo) {
    NotesRig rig;
    const Note first = rig.seed("First", "1", 10);
    const Note second = rig.seed("Second", "2", 20);
    rig.show();
    NotesListPane& list = rig.list();
    list.deleteNote(first);
    rig.settle();
    rig.main.advanceBy(std::chrono::seconds(2));
    list.deleteNote(second);
    rig.settle();
    // The first offer's end does not take the second deletion's record with it.
    ASSERT_TRUE(rig.notes->lastDeleted());
    EXPECT_EQ(rig.notes->lastDeleted()->id, second.id);
    EXPECT_TRUE(list.undoBanner()->isVisible());
    // The second deletion keeps its full 4 seconds.
    rig.main.advanceBy(std::chrono::milliseconds(3500));
    rig.settle();
    EXPECT_TRUE(list.undoBanner()->isVisible());
    list.undoDelete();
    rig.settle();
    EXPECT_EQ(rig.listedTitles(), (std::vector<std::string>{"Second"}));
}

TEST(NotesList, LeavingThePaneEndsTheUndoOffer) {
    NotesRig rig;
    const Note note = rig.seed("Gone", "x", 10);
    rig.show();
    rig.list().deleteNote(note);
    rig.settle();
    ASSERT_TRUE(rig.notes->lastDeleted());
    delete rig.pane;
    rig.pane = nullptr;
    rig.settle();
    EXPECT_FALSE(rig.notes->lastDeleted());
}

TEST(NotesList, MovingToAFolderShowsTheCurrentOneAndUnfiledPassesNoFolder) {
    NotesRig rig;
    const std::optional<Folder> work = rig.await(rig.folders->create("Work"));
    ASSERT_TRUE(work);
    const Note note = rig.seed("Filed", "x", 10);
    rig.await(rig.notes->move(note, work->id));
    rig.show();
    const std::optional<Note> filed = rig.stored(note.id);
    ASSERT_TRUE(filed);
    rig.list().openFolderPicker(*filed);
    rig.settle();
    FolderPicker* picker = rig.list().folderPicker();
    ASSERT_NE(picker, nullptr);
    const auto destinations = picker->model().destinations();
    ASSERT_EQ(destinations.size(), 2u);
    EXPECT_FALSE(destinations[0].isMarked);
    EXPECT_TRUE(destinations[1].isMarked);
    picker->model().choose(std::nullopt);
    rig.settle();
    EXPECT_EQ(rig.list().folderPicker(), nullptr);
    const std::optional<Note> unfiled = rig.stored(note.id);
    ASSERT_TRUE(unfiled);
    EXPECT_FALSE(unfiled->folderID);
}

} // namespace
} // namespace orlune
