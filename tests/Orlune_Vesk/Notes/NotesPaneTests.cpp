// The notes pane over the real workspace: when the editor is made, flushed and dropped, what the
// editor shows for a note, deleting the open note with its recording, and reshaping the body.

#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"
#include "OrluneUI/Content/Reshape/ReshapeNoteActions.hpp"
#include "OrluneUI/Content/Reshape/ReshapeUndoNotice.hpp"
#include "OrluneUI/Content/Transcript/DiffText.hpp"
#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneBadge.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"
#include "Orlune_Vesk/Panes/Notes/NoteEditorChrome.hpp"
#include "Orlune_Vesk/Panes/Notes/NoteReshapeButton.hpp"
#include "tests/OrluneFeatures/Reshape/ReshapeFakes.hpp"
#include "tests/Orlune_Vesk/Notes/NotesPaneRig.hpp"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace orlune {
namespace {

using notestest::NotesRig;

void typeInto(QPlainTextEdit* body, const QString& text) {
    body->setFocus();
    body->moveCursor(QTextCursor::End);
    QTest::keyClicks(body, text);
}

TEST(NotesPane, WithNoNoteOpenTheDetailAsksForOne) {
    NotesRig rig;
    rig.seed("One", "first", 1);
    NotesPaneView& pane = rig.show();
    EXPECT_FALSE(pane.editor());
    ASSERT_TRUE(pane.emptyState()->isVisible());
    const std::vector<QString> texts = [&] {
        std::vector<QString> out;
        for (QWidget* child : pane.emptyState()->findChildren<QWidget*>()) {
            const QString name = test::spoken(child).name;
            if (!name.isEmpty()) {
                out.push_back(name);
            }
        }
        return out;
    }();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Select a note"), texts.end());
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), "Choose a note from the list, or create a new one."),
        texts.end());
}

TEST(NotesPane, TypingThenSwitchingWithinTheDebounceStoresTheText) {
    NotesRig rig;
    const Note first = rig.seed("First", "Hello", 10);
    const Note second = rig.seed("Second", "Other", 20);
    NotesPaneView& pane = rig.show();
    rig.click(first);
    typeInto(pane.bodyEditor(), " world");
    // Well inside the 0.5 s pause: nothing saved yet.
    rig.main.advanceBy(std::chrono::milliseconds(200));
    rig.settle();
    EXPECT_EQ(rig.stored(first.id)->body, "Hello");
    rig.click(second);
    rig.settle();
    EXPECT_EQ(rig.stored(first.id)->body, "Hello world");
    EXPECT_EQ(pane.editor()->note().id, second.id);
    EXPECT_EQ(pane.bodyEditor()->toPlainText(), "Other");
}

TEST(NotesPane, ReselectingTheOpenNoteKeepsItsEditorAndTheNewestText) {
    NotesRig rig;
    const Note note = rig.seed("Draft", "one", 10);
    NotesPaneView& pane = rig.show();
    rig.click(note);
    const std::shared_ptr<NoteDraftEditor> editor = pane.editor();
    typeInto(pane.bodyEditor(), " two");
    // The list still holds "one" when the row is clicked again.
    rig.click(note);
    EXPECT_EQ(pane.editor(), editor);
    EXPECT_EQ(pane.bodyEditor()->toPlainText(), "one two");
    typeInto(pane.bodyEditor(), " three");
    rig.main.advanceBy(std::chrono::milliseconds(600));
    rig.settle();
    EXPECT_EQ(rig.stored(note.id)->body, "one two three");
}

TEST(NotesPane, APinAndAMoveWhileAnEditWaitsKeepBoth) {
    NotesRig rig;
    const std::optional<Folder> work = rig.await(rig.folders->create("Work"));
    ASSERT_TRUE(work);
    const Note note = rig.seed("Draft", "one", 10);
    NotesPaneView& pane = rig.show();
    rig.click(note);
    typeInto(pane.bodyEditor(), " two");
    // From the list's copy of the note, which predates the edit.
    rig.list().togglePin(note);
    rig.await(rig.notes->move(note, work->id));
    rig.main.advanceBy(std::chrono::milliseconds(600));
    rig.settle();
    const std::optional<Note> stored = rig.stored(note.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->body, "one two");
    EXPECT_TRUE(stored->pinned);
    EXPECT_EQ(stored->folderID, work->id);
}

TEST(NotesPane, LeavingThePaneSavesThePendingEditAtOnce) {
    NotesRig rig;
    const Note note = rig.seed("Draft", "one", 10);
    NotesPaneView& pane = rig.show();
    rig.click(note);
    typeInto(pane.bodyEditor(), " more");
    pane.hide();
    rig.settle();
    EXPECT_EQ(rig.stored(note.id)->body, "one more");
}

TEST(NotesPane, NewOpensABlankNoteThatIsListedOnlyOnceSaved) {
    NotesRig rig;
    rig.seed("Existing", "x", 10);
    NotesPaneView& pane = rig.show();
    test::pressAccessibly(rig.list().newButton());
    rig.settle();
    ASSERT_TRUE(pane.editor());
    EXPECT_EQ(rig.listedTitles(), (std::vector<std::string>{"Existing"}));
    pane.titleField()->setFocus();
    QTest::keyClicks(pane.titleField(), "Fresh");
    rig.main.advanceBy(std::chrono::milliseconds(600));
    rig.settle();
    EXPECT_EQ(rig.listedTitles(), (std::vector<std::string>{"Fresh", "Existing"}));
    EXPECT_TRUE(pane.editor());
}

TEST(NotesPane, ClearingTitleAndBodyRemovesTheNoteAndClosesTheEditor) {
    NotesRig rig;
    const Note note = rig.seed("T", "b", 10);
    NotesPaneView& pane = rig.show();
    rig.click(note);
    pane.titleField()->selectAll();
    QTest::keyClick(pane.titleField(), Qt::Key_Backspace);
    pane.bodyEditor()->selectAll();
    QTest::keyClick(pane.bodyEditor(), Qt::Key_Backspace);
    rig.main.advanceBy(std::chrono::milliseconds(600));
    rig.settle();
    EXPECT_FALSE(rig.stored(note.id));
    EXPECT_FALSE(pane.editor());
    EXPECT_TRUE(pane.emptyState()->isVisible());
}

TEST(NotesPane, DeletingTheOpenNoteClosesItsEditorAndUndoBringsBothBackWithTheAudio) {
    NotesRig rig;
    const RecordedAudio recording = rig.recordingFile();
    const Note note = rig.seed("Voice memo", "spoken", 10, recording);
    NotesPaneView& pane = rig.show();
    rig.click(note);
    ASSERT_NE(pane.audioPlayer(), nullptr);
    typeInto(pane.bodyEditor(), " edit");
    rig.list().deleteNote(note);
    rig.settle();
    EXPECT_FALSE(pane.editor());
    EXPECT_TRUE(pane.emptyState()->isVisible());
    // The pending edit is not written back after the delete.
    rig.main.advanceBy(std::chrono::seconds(1));
    rig.settle();
    EXPECT_FALSE(rig.stored(note.id));
    EXPECT_TRUE(rig.fileExists(recording));

    test::pressAccessibly(rig.list().undoBanner()->undoButton());
    rig.settle();
    const std::optional<Note> back = rig.stored(note.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->audio, recording);
    EXPECT_TRUE(rig.fileExists(recording));
    rig.click(*back);
    ASSERT_TRUE(pane.editor());
    EXPECT_NE(pane.audioPlayer(), nullptr);
    // After the offer, the file stays while the note has it.
    rig.main.advanceBy(std::chrono::seconds(5));
    rig.settle();
    EXPECT_TRUE(rig.fileExists(recording));
}

TEST(NotesPane, ANoteWithoutARecordingOrWhoseFileIsGoneShowsNoPlayer) {
    NotesRig rig;
    RecordedAudio missing = rig.recordingFile();
    std::filesystem::remove(rig.audio->url(missing.filename));
    const Note silent = rig.seed("Typed", "x", 10);
    const Note lost = rig.seed("Lost", "y", 20, missing);
    NotesPaneView& pane = rig.show();
    rig.click(silent);
    EXPECT_EQ(pane.audioPlayer(), nullptr);
    rig.click(lost);
    EXPECT_EQ(pane.audioPlayer(), nullptr);
}

TEST(NotesPane, ADictatedNoteThatWasPolishedOffersItsSpokenWordsBack) {
    NotesRig rig;
    Note note = rig.notes->newNote("Dictated");
    note.body = "Meet at noon.";
    note.rawBody = "meet at noon um";
    rig.await(rig.app->store()->upsertNote(note));
    rig.await(rig.notes->load());
    NotesPaneView& pane = rig.show();
    rig.click(note);
    ASSERT_TRUE(pane.hasRewrite());
    EXPECT_TRUE(pane.cleanedBadge()->isVisible());
    EXPECT_TRUE(pane.rewriteReview()->isVisible());
    EXPECT_LE(pane.rewriteReview()->diffScroll()->maximumHeight(), 160);
    test::pressAccessibly(pane.rewriteReview()->useOriginalButton());
    rig.settle();
    EXPECT_EQ(pane.bodyEditor()->toPlainText(), "meet at noon um");
    EXPECT_FALSE(pane.hasRewrite());
    EXPECT_FALSE(pane.cleanedBadge()->isVisible());
    EXPECT_FALSE(pane.rewriteReview()->isVisible());
}

TEST(NoteRewriteReviewBox, ALongDiffScrollsInsideAtMost160Points) {
    test::Window window(600, 800);
    std::string spoken;
    std::string polished;
    for (int i = 0; i < 80; ++i) {
        spoken += "um so the catalogue moves ";
        polished += "The catalogue moves. ";
    }
    auto* layout = new QVBoxLayout(&window.root);
    auto* review = new NoteRewriteReview(
        spoken, polished, [] {}, &window.root);
    layout->addWidget(review);
    layout->addStretch(1);
    window.show();
    QApplication::processEvents();
    EXPECT_LE(review->diffScroll()->height(), NoteRewriteReview::kMaximumDiffHeight);
    EXPECT_GT(review->diff()->height(), review->diffScroll()->viewport()->height());

    // A short one takes only the room it needs.
    review->setTexts("one two", "One, two.");
    QApplication::processEvents();
    EXPECT_LT(review->diffScroll()->height(), 80);
}

TEST(NotesPane, CopyAndShareFollowTheNotesText) {
    NotesRig rig;
    const Note note = rig.seed("  Title ", " body\n", 10);
    const Note blank = rig.seed("", " ", 20);
    NotesPaneView& pane = rig.show();
    rig.click(note);
    ASSERT_TRUE(pane.shareActions()->isVisible());
    test::pressAccessibly(pane.shareActions()->copyButton());
    ASSERT_EQ(rig.window.clipboard->texts.size(), 1u);
    EXPECT_EQ(rig.window.clipboard->texts[0], "Title\n\nbody");
    (void)blank;
}

// Reshaping the body: a scripted engine answers; replace, its undo, and insert below.
struct ReshapeRig : NotesRig {
    std::shared_ptr<reshapetest::ScriptedTransformer> transformer =
        std::make_shared<reshapetest::ScriptedTransformer>();
    // Answers the latest reshape with `text`.
    void answer(std::string text) {
        ASSERT_FALSE(transformer->runs.empty());
        transformer->runs.back()->answer.resolve(TransformResult::text(std::move(text)));
        settle();
    }
    ReshapeRig() {
        makeTransformer = [this] { return transformer; };
    }
    NotesPaneView& showWithReshape() { return show(); }
};

TEST(NotesPaneReshape, ReplaceThenUndoThenInsertBelow) {
    ReshapeRig rig;
    const Note note = rig.seed("List", "eggs milk bread  \n", 10);
    NotesPaneView& pane = rig.showWithReshape();
    rig.click(note);
    NoteReshapeButton* reshape = pane.reshapeButton();
    ASSERT_NE(reshape, nullptr);
    EXPECT_TRUE(reshape->menu()->isEnabled());

    reshape->previewModel()->start(TextTransform::layout(TextLayout::bullets), reshape->text());
    rig.settle();
    EXPECT_NE(reshape->sheet(), nullptr);
    rig.answer("- eggs\n- milk\n- bread");
    ASSERT_NE(reshape->noteActions(), nullptr);
    EXPECT_TRUE(reshape->noteActions()->canReplace());
    test::pressAccessibly(reshape->noteActions()->replaceButton());
    rig.settle();
    EXPECT_EQ(pane.bodyEditor()->toPlainText(), "- eggs\n- milk\n- bread");
    EXPECT_EQ(reshape->sheet(), nullptr);
    ASSERT_TRUE(pane.undoNotice()->isVisible());
    test::pressAccessibly(pane.undoNotice()->undoButton());
    rig.settle();
    EXPECT_EQ(pane.bodyEditor()->toPlainText(), "eggs milk bread  \n");
    EXPECT_FALSE(pane.undoNotice()->isVisible());

    reshape->previewModel()->start(TextTransform::layout(TextLayout::bullets), reshape->text());
    rig.settle();
    rig.answer("- eggs\n- milk\n- bread");
    ASSERT_NE(reshape->noteActions(), nullptr);
    test::pressAccessibly(reshape->noteActions()->insertButton());
    rig.settle();
    EXPECT_EQ(pane.bodyEditor()->toPlainText(), "eggs milk bread\n\n- eggs\n- milk\n- bread");
    rig.main.advanceBy(std::chrono::milliseconds(600));
    rig.settle();
    EXPECT_EQ(rig.stored(note.id)->body, "eggs milk bread\n\n- eggs\n- milk\n- bread");
}

TEST(NotesPaneReshape, ABodyEditedDuringTheReshapeCannotBeReplaced) {
    ReshapeRig rig;
    const Note note = rig.seed("List", "eggs milk", 10);
    NotesPaneView& pane = rig.showWithReshape();
    rig.click(note);
    NoteReshapeButton* reshape = pane.reshapeButton();
    reshape->previewModel()->start(TextTransform::layout(TextLayout::bullets), reshape->text());
    rig.settle();
    // Typed while the sheet shows.
    pane.bodyEditor()->moveCursor(QTextCursor::End);
    pane.bodyEditor()->insertPlainText(" bread");
    rig.answer("- eggs\n- milk");
    ASSERT_NE(reshape->noteActions(), nullptr);
    EXPECT_FALSE(reshape->noteActions()->canReplace());
    EXPECT_FALSE(reshape->replace("- eggs\n- milk", "eggs milk"));
    EXPECT_NE(reshape->sheet(), nullptr);
    EXPECT_EQ(pane.bodyEditor()->toPlainText(), "eggs milk bread");
}

TEST(NotesPaneReshape, ABlankBodyDisablesReshape) {
    ReshapeRig rig;
    const Note note = rig.seed("Title only", " \n ", 10);
    NotesPaneView& pane = rig.showWithReshape();
    rig.click(note);
    EXPECT_FALSE(pane.reshapeButton()->menu()->isEnabled());
}

} // namespace
} // namespace orlune
