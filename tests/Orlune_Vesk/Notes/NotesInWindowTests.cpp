// The notes pane as the main window mounts it: over the window's root model, and going with
// its pending edit saved when the user switches to another pane.

#include "Orlune_Vesk/MainWindow/MainWindowView.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesListModel.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesListPane.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesPaneView.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"

#include <gtest/gtest.h>

#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

namespace orlune {
namespace {

using windowtest::WindowRig;

TEST(NotesInWindow, SwitchingToAnotherPaneSavesThePendingEditAtOnce) {
    WindowRig rig;
    Note note = rig.model->notes()->newNote("Plan");
    note.body = "first";
    spawn(rig.main, rig.model->store()->upsertNote(note));
    rig.settle();
    MainWindowView& window = rig.open();
    window.selectPane(Pane::notes);
    rig.settle();
    QPointer<NotesPaneView> pane = qobject_cast<NotesPaneView*>(window.paneView());
    ASSERT_NE(pane, nullptr);
    spawn(rig.main, rig.model->notes()->load());
    rig.settle();
    NotesListModel* rows = pane->list()->rows();
    ASSERT_EQ(rows->rowCount(), 1);
    QListView* view = pane->list()->list();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(rows->index(0)).center());
    rig.settle();
    ASSERT_NE(pane->bodyEditor(), nullptr);
    pane->bodyEditor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(pane->bodyEditor(), " second");

    window.selectPane(Pane::history);
    rig.settle();
    EXPECT_TRUE(pane.isNull());
    Handle<std::optional<Note>> read = spawn(rig.main, rig.model->store()->note(note.id));
    rig.settle();
    ASSERT_TRUE(read.done());
    const std::optional<Note> saved = read.get();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->body, "first second");
}

} // namespace
} // namespace orlune
