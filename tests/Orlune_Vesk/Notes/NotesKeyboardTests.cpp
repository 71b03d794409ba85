// The notes pane from the keyboard: Tab reaches every control, each with its identifier and a
// name a screen reader reads; Return opens the current row.

#include "tests/OrluneFeatures/Reshape/ReshapeFakes.hpp"
#include "tests/Orlune_Vesk/Notes/NotesPaneRig.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <set>

namespace orlune {
namespace {

using notestest::NotesRig;

// The widgets Tab visits from the window's first, once round.
std::vector<QWidget*> tabRound(QWidget* window) {
    std::vector<QWidget*> seen;
    QWidget* first = nullptr;
    for (int step = 0; step < 60; ++step) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                        Qt::Key_Tab);
        QApplication::processEvents();
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr) {
            continue;
        }
        if (now == first) {
            break;
        }
        if (first == nullptr) {
            first = now;
        }
        seen.push_back(now);
    }
    return seen;
}

TEST(NotesKeyboard, TabReachesEveryControlAndEachHasItsNameAndIdentifier) {
    NotesRig rig;
    const auto transformer = std::make_shared<reshapetest::ScriptedTransformer>();
    rig.makeTransformer = [transformer] { return transformer; };
    const RecordedAudio recording = rig.recordingFile();
    Note note = rig.notes->newNote("Dictated");
    note.body = "Meet at noon.";
    note.rawBody = "meet at noon um";
    note.audio = recording;
    rig.await(rig.app->store()->upsertNote(note));
    rig.await(rig.notes->load());
    NotesPaneView& pane = rig.show();
    rig.window.root.activateWindow();
    rig.click(note);
    pane.titleField()->setFocus();

    std::set<QString> identifiers;
    for (QWidget* widget : tabRound(&rig.window.root)) {
        SCOPED_TRACE(widget->metaObject()->className());
        EXPECT_FALSE(widget->objectName().isEmpty());
        EXPECT_FALSE(test::spoken(widget).name.isEmpty()) << widget->objectName().toStdString();
        identifiers.insert(widget->objectName());
    }
    for (const char* expected : {"header.action", "notes.search", "notes.rows", "note.title",
                                 "note.reshape", "note.dictate", "note.body", "audio.playPause",
                                 "note.useOriginal", "note.copy", "note.share"}) {
        EXPECT_TRUE(identifiers.count(QString::fromUtf8(expected)))
            << expected << " not among "
            << QStringList(identifiers.begin(), identifiers.end()).join(' ').toStdString();
    }
}

TEST(NotesKeyboard, ReturnOpensTheCurrentRow) {
    NotesRig rig;
    const Note first = rig.seed("First", "1", 20);
    const Note second = rig.seed("Second", "2", 10);
    NotesPaneView& pane = rig.show();
    QListView* rows = rig.list().list();
    rows->setFocus();
    rows->setCurrentIndex(rig.list().rows()->index(1));
    QTest::keyClick(rows, Qt::Key_Return);
    rig.settle();
    ASSERT_TRUE(pane.editor());
    EXPECT_EQ(pane.editor()->note().id, second.id);
    (void)first;
}

TEST(NotesKeyboard, TheMenuKeyOpensTheCurrentRowsActions) {
    NotesRig rig;
    rig.seed("First", "1", 20);
    const Note pinned = rig.seed("Second", "2", 10, std::nullopt, true);
    rig.show();
    QListView* rows = rig.list().list();
    rows->setFocus();
    rows->setCurrentIndex(rig.list().rows()->index(rig.list().rows()->rowOf(pinned.id)));
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(1, 1),
                              rows->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(rows, &menuKey);
    rig.settle();
    QMenu* shown = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(top);
            menu != nullptr && menu->isVisible() && menu->objectName() == "notes.rowMenu") {
            shown = menu;
        }
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->actions().front()->text(), "Unpin");
    shown->close();
}

// New leaves the writer in the new note's title, and Tab from the title goes on to the body,
// so what is typed next lands in the note.
TEST(NotesKeyboard, NewFocusesTheTitleAndTabGoesOnToTheBody) {
    NotesRig rig;
    rig.seed("First", "1", 20);
    NotesPaneView& pane = rig.show();
    rig.window.root.activateWindow();
    rig.list().list()->setFocus();
    rig.list().newButton()->click();
    rig.settle();
    ASSERT_NE(pane.titleField(), nullptr);
    EXPECT_TRUE(pane.titleField()->hasFocus());
    QTest::keyClicks(pane.titleField(), "Plan");
    QTest::keyClick(pane.titleField(), Qt::Key_Tab);
    EXPECT_TRUE(pane.bodyEditor()->hasFocus());
    QTest::keyClicks(pane.bodyEditor(), "Call the framer.");
    EXPECT_EQ(pane.bodyEditor()->toPlainText(), "Call the framer.");
}

} // namespace
} // namespace orlune
