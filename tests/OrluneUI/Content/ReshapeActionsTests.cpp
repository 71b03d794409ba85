// The reshape action button and the action grids built from it: text actions, note actions
// and the undo notice.

#include "ContentTestSupport.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Content/Reshape/ReshapeNoteActions.hpp"
#include "OrluneUI/Content/Reshape/ReshapeTextActions.hpp"
#include "OrluneUI/Content/Reshape/ReshapeUndoNotice.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QTest>
#include <chrono>
#include <deque>
#include <stdexcept>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// Where each cell sits: (row, column) in grid order.
std::vector<std::pair<QString, std::pair<int, int>>> gridOf(const ReshapeTextActions& actions) {
    // Pairs each cell's object name with its place, so a failed comparison shows which cell moved.
    // Cells are listed in the order cells() returns them.
    std::vector<std::pair<QString, std::pair<int, int>>> out;
    for (QWidget* cell : actions.cells()) {
        const int index = actions.grid()->indexOf(cell);
        int row = 0;
        int column = 0;
        // The layout call also reports row and column spans. They are received here because it
        // needs somewhere to write them, and are left out of the result.
        int rows = 0;
        int columns = 0;
        actions.grid()->getItemPosition(index, &row, &column, &rows, &columns);
        out.push_back({cell->objectName(), {row, column}});
    }
    return out;
}

using Grid = std::vector<std::pair<QString, std::pair<int, int>>>;

TEST(ReshapeActionStyle, OutlinedAndSolidLooks) {
    // The outlined style has no fill and a border at a quarter opacity. The prominent style swaps
    // the roles: the background colour becomes the text on a primary fill, and the border opacity
    // drops to 0.
    EXPECT_EQ((ReshapeActionStyle{false}.colors()),
              (ReshapeActionStyle::Colors{OrluneColors::textPrimary, std::nullopt,
                                          OrluneColors::textPrimary, 0.25}));
    EXPECT_EQ((ReshapeActionStyle{true}.colors()),
              (ReshapeActionStyle::Colors{OrluneColors::background, OrluneColors::textPrimary,
                                          OrluneColors::textPrimary, 0}))
        << "a prominent button draws no border";
}

// Reads one pixel of a widget at a position in logical points. The grabbed image is in device
// pixels, so at a ratio of 2 the point (6, 22) is read at (12, 44).
QColor pixel(QWidget* widget, QPoint at) {
    const QImage image = widget->grab().toImage();
    const double r = image.devicePixelRatio();
    return image.pixelColor(QPoint(static_cast<int>(at.x() * r), static_cast<int>(at.y() * r)));
}

TEST(ReshapeActionButton, DrawsItsStyleReadsItsTitleAndIsNeverShorterThan44) {
    test::ContentWindow w(400, 200);
    int taps = 0;
    ReshapeActionButton solid(
        {"Replace note", "arrow.2.squarepath"}, {true}, [&] { ++taps; }, &w.root);
    ReshapeActionButton outlined({"Insert below", "text.append"}, {false}, nullptr, &w.root);
    solid.setGeometry(0, 0, 180, 44);
    outlined.setGeometry(0, 60, 180, 44);
    w.show();
    // The hints, not just the geometry set above, must give 44, since a layout sizes the button
    // from them.
    EXPECT_EQ(solid.sizeHint().height(), 44);
    EXPECT_EQ(solid.minimumSizeHint().height(), 44);
    EXPECT_EQ(test::spoken(&solid).name, "Replace note");
    EXPECT_EQ(test::spoken(&solid).role, QAccessible::Button);
    const QColor primary = OrluneColors::textPrimary.resolve(Appearance::light);
    // (6, 22) is near the left edge at mid-height: inside the border and clear of the label, so it
    // shows the fill or its absence.
    EXPECT_EQ(pixel(&solid, {6, 22}).rgb(), primary.rgb()) << "solid fill";
    EXPECT_NE(pixel(&outlined, {6, 22}).rgb(), primary.rgb()) << "clear inside the border";

    QTest::mouseClick(&solid, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // Focus is given after the window is shown, and the space key then triggers the same callback
    // as the mouse, taking the count from 1 to 2.
    solid.setFocus();
    QTest::keyClick(&solid, Qt::Key_Space);
    EXPECT_EQ(taps, 2) << "reachable and pressable from the keyboard";
    ASSERT_NE(solid.focusRing(), nullptr);
    EXPECT_TRUE(solid.focusRing()->isShowing());
    EXPECT_DOUBLE_EQ(solid.focusRing()->cornerRadius(), 16);
}

TEST(ReshapeActionButton, PressedDrawsTheWholeButtonAtEightyPercentWithoutScaling) {
    test::ContentWindow w(400, 200);
    ReshapeActionButton solid({"Paste", "arrow.down.doc"}, {true}, nullptr, &w.root);
    solid.setGeometry(0, 0, 180, 44);
    w.show();
    const QColor resting = pixel(&solid, {6, 22});
    // setDown() holds the pressed look without a mouse event, so it can be grabbed. Only a
    // difference in colour is checked, as the blended value depends on what lies beneath.
    solid.setDown(true);
    const QColor pressed = pixel(&solid, {6, 22});
    EXPECT_NE(resting.rgb(), pressed.rgb());
    EXPECT_DOUBLE_EQ(solid.drawnScale(), 1.0);
}

TEST(ReshapeActionButton, ALongTitleShrinksToEightyPercentThenIsCut) {
    const QString title = QStringLiteral("A title far too long for a narrow cell");
    const QFont font = ReshapeActionButton::labelFont();
    // The title is far wider than 120 at any permitted size, so shrinking stops at the 0.8 limit:
    // a 15 point font would end at 12. What still does not fit is cut when drawn.
    const QFont fitted = KitPainting::shrunkToFit(title, font, 120, 0.8);
    EXPECT_NEAR(fitted.pointSizeF(), font.pointSizeF() * 0.8, 0.05);
    test::ContentWindow w(400, 200);
    ReshapeActionButton button({title, "doc.on.doc"}, {}, nullptr, &w.root);
    // The minimum width must not follow the title, or one long label would force its whole grid
    // column wider.
    EXPECT_LT(button.minimumSizeHint().width(), 120) << "a cell may be narrower than its title";
}

// A save that the test finishes by hand. Each call adds a completion source and waits on it, so a
// test can hold several saves open and end them in whichever order it likes. It must outlive the
// views that hold its closure.
struct SaveScript {
    // A deque, because adding at the end leaves references to existing elements valid. A waiting
    // save may depend on its source while a second save adds another.
    std::deque<CompletionSource<bool>> pending;
    int calls = 0;
    ReshapeTextActions::SaveAsNote closure() {
        // The lambda only forwards the pointer and is not itself a coroutine. Captures live in the
        // closure object, which may be gone when a coroutine resumes, whereas parameters are
        // copied into the coroutine's own frame.
        return [this]() -> Task<bool> { return run(this); };
    }
    static Task<bool> run(SaveScript* self) {
        ++self->calls;
        self->pending.emplace_back();
        // back() is evaluated before the coroutine suspends, so this call stays tied to its own
        // source even if later calls add more.
        const bool saved = co_await self->pending.back().completion();
        co_return saved;
    }
};

// Cells go in as extras, Copy, Share, Save, two to a row, so cell i sits at row i / 2, column i %
// 2. With one extra in front, Share is cell 2 and lands at (1, 0).
TEST(ReshapeTextActions, CellsFillTheGridRowByRowByTable) {
    struct Case {
        const char* name;
        bool save;
        bool extra;
        Grid expected;
    };
    const std::vector<Case> cases{
        {"neither: one row", false, false, {{"reshape.copy", {0, 0}}, {"reshape.share", {0, 1}}}},
        {"a save: alone on the second row",
         true,
         false,
         {{"reshape.copy", {0, 0}}, {"reshape.share", {0, 1}}, {"reshape.saveNote", {1, 0}}}},
        {"an extra: first, and Share starts the second row",
         false,
         true,
         {{"paste", {0, 0}}, {"reshape.copy", {0, 1}}, {"reshape.share", {1, 0}}}},
    };
    for (const Case& c : cases) {
        test::ContentWindow w;
        SaveScript script;
        ReshapeTextActions::ExtraCells extra;
        if (c.extra) {
            // The button is created with the given parent, so Qt's object tree owns it and the
            // returned pointers are only for placing.
            extra = [](QWidget* parent) {
                auto* paste =
                    new ReshapeActionButton({"Paste", "arrow.down.doc"}, {true}, nullptr, parent);
                paste->setObjectName("paste");
                return std::vector<QWidget*>{paste};
            };
        }
        // The null branch becomes an empty function, which means that no save cell is built.
        ReshapeTextActions actions("text", c.save ? script.closure() : nullptr, extra, &w.root);
        EXPECT_EQ(gridOf(actions), c.expected) << c.name;
        EXPECT_EQ(actions.grid()->horizontalSpacing(), 8) << c.name;
        EXPECT_EQ(actions.grid()->verticalSpacing(), 8) << c.name;
    }
}

TEST(ReshapeTextActions, CopyConfirmsForOneAndAHalfSecondsAfterTheLastCopyThatTook) {
    test::ContentWindow w;
    ReshapeTextActions actions("Bullet one", nullptr, nullptr, &w.root);
    w.show();
    QTest::mouseClick(actions.copyButton(), Qt::LeftButton);
    EXPECT_EQ(w.clipboard->texts, std::vector<std::string>{"Bullet one"});
    EXPECT_EQ(actions.copyButton()->label().title, "Copied");
    // Only the title confirms here; the symbol stays the same while Copied is shown.
    EXPECT_EQ(actions.copyButton()->label().systemImage, "doc.on.doc");
    // The second copy at 1.0 s restarts the wait, so the title holds at 2.4 s and reverts at 2.5
    // s.
    w.executor.advanceBy(1s);
    actions.copyText();
    w.executor.advanceBy(1400ms);
    EXPECT_EQ(actions.copyButton()->label().title, "Copied");
    w.executor.advanceBy(100ms);
    EXPECT_EQ(actions.copyButton()->label().title, "Copy");

    // The title is back to Copy by now, so a confirmation wrongly shown for a refused write would
    // be visible.
    w.clipboard->accepts = false;
    EXPECT_FALSE(actions.copyText());
    EXPECT_EQ(actions.copyButton()->label().title, "Copy") << "a refused write shows nothing";
}

TEST(ReshapeTextActions, ShareOpensTheShareMenuForTheCurrentText) {
    test::ContentWindow w;
    ReshapeTextActions actions("first", nullptr, nullptr, &w.root);
    w.show();
    EXPECT_EQ(test::spoken(actions.shareButton()).name, "Share");
    QTest::mouseClick(actions.shareButton(), Qt::LeftButton);
    EXPECT_TRUE(actions.shareMenu()->isVisible());
    actions.shareMenu()->hide();
    // The text changes after the menu was opened once. The menu then copies the new text, and the
    // single clipboard entry also shows that opening it copied nothing.
    actions.setText("second");
    actions.shareMenu()->copy();
    EXPECT_EQ(w.clipboard->texts, std::vector<std::string>{"second"});
}

TEST(ReshapeTextActions, SaveShowsItsOutcomeAndOnlyAFailureCanBeTriedAgain) {
    test::ContentWindow w;
    SaveScript script;
    ReshapeTextActions actions("note text", script.closure(), nullptr, &w.root);
    w.show();
    ReshapeActionButton* save = actions.saveButton();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->label(), (ReshapeActionLabel{"Save as note", "note.text.badge.plus"}));

    QTest::mouseClick(save, Qt::LeftButton);
    // The save runs on the window's executor, so each click and each resolve is followed by a run
    // to let the coroutine reach its next stop.
    w.executor.runUntilIdle();
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(save->label().title, "Save as note") << "nothing changes while it runs";
    EXPECT_TRUE(save->isEnabled());
    // The first save fails. The button keeps its icon and stays enabled, which is what allows the
    // second attempt.
    script.pending.front().resolve(false);
    w.executor.runUntilIdle();
    EXPECT_EQ(save->label(), (ReshapeActionLabel{"Couldn't save", "note.text.badge.plus"}));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(actions.saveOutcome(), false);

    QTest::mouseClick(save, Qt::LeftButton);
    w.executor.runUntilIdle();
    // Finished sources stay in the deque, so the second save is found at the back. Success changes
    // the icon as well and disables the button, so the next click does not reach the closure.
    script.pending.back().resolve(true);
    w.executor.runUntilIdle();
    EXPECT_EQ(script.calls, 2);
    EXPECT_EQ(save->label(), (ReshapeActionLabel{"Saved to Notes", "checkmark"}));
    EXPECT_FALSE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    w.executor.runUntilIdle();
    EXPECT_EQ(script.calls, 2) << "a saved note cannot be saved again";

    actions.setText("a new text");
    EXPECT_EQ(save->label().title, "Saved to Notes") << "the outcome belongs to the view";
}

// Calling saveAsNote() directly bypasses the button, and an open save does not block another. The
// outcome is simply overwritten by whichever save ends later.
TEST(ReshapeTextActions, TwoSavesInFlightLetTheLastToFinishDecide) {
    test::ContentWindow w;
    SaveScript script;
    ReshapeTextActions actions("x", script.closure(), nullptr, &w.root);
    w.show();
    actions.saveAsNote();
    actions.saveAsNote();
    w.executor.runUntilIdle();
    ASSERT_EQ(script.pending.size(), 2u);
    // The save started second succeeds first; the one started first then fails, so the final
    // outcome is false despite the earlier success.
    script.pending[1].resolve(true);
    w.executor.runUntilIdle();
    script.pending[0].resolve(false);
    w.executor.runUntilIdle();
    EXPECT_EQ(actions.saveOutcome(), false);
}

// A save that fails by exception instead of returning false.
Task<bool> throwingSave() {
    throw std::runtime_error("disk full");
    // Never reached, but its presence makes the function a coroutine. Without it the exception
    // would leave the call itself instead of going through the task.
    co_return true;
}

TEST(ReshapeTextActions, ASaveThatThrowsReadsAsNotSaved) {
    test::ContentWindow w;
    ReshapeTextActions actions(
        "x", [] { return throwingSave(); }, nullptr, &w.root);
    w.show();
    actions.saveAsNote();
    w.executor.runUntilIdle();
    // The exception is caught along the way and gives the same outcome and label as a save
    // returning false, so retrying stays possible.
    EXPECT_EQ(actions.saveOutcome(), false);
    EXPECT_EQ(actions.saveButton()->label().title, "Couldn't save");
}

TEST(ReshapeTextActions, AViewGoneBeforeItsSaveEndsIsLeftAlone) {
    test::ContentWindow w;
    SaveScript script;
    // Held by pointer so the view can be destroyed in the middle of a save. Deleting a child
    // widget also removes it from its parent, so the window does not delete it again.
    auto actions = std::make_unique<ReshapeTextActions>("x", script.closure(), nullptr, &w.root);
    actions->saveAsNote();
    // Brings the save to its waiting point before the view goes; otherwise there would be no
    // source to resolve afterwards.
    w.executor.runUntilIdle();
    actions.reset();
    script.pending.front().resolve(true);
    EXPECT_NO_FATAL_FAILURE(w.executor.runUntilIdle());
}

// Counts of the two note callbacks, kept apart so that a click on one can be shown not to trigger
// the other.
struct NoteCalls {
    int replace = 0;
    int insert = 0;
};

TEST(ReshapeNoteActions, ReplaceAndInsertComeFirstAndReplaceGoesWhenNotAllowed) {
    test::ContentWindow w;
    NoteCalls calls;
    SaveScript script;
    ReshapeNoteActions actions(
        "reshaped", true, [&] { ++calls.replace; }, [&] { ++calls.insert; }, script.closure(),
        &w.root);
    w.show();
    // Replace and Insert are passed in as leading cells, so five cells fill three rows and Save is
    // alone on the last one.
    EXPECT_EQ(gridOf(*actions.textActions()), (Grid{{"reshape.replace", {0, 0}},
                                                    {"reshape.insertBelow", {0, 1}},
                                                    {"reshape.copy", {1, 0}},
                                                    {"reshape.share", {1, 1}},
                                                    {"reshape.saveNote", {2, 0}}}));
    EXPECT_TRUE(actions.replaceButton()->style().isProminent);
    EXPECT_FALSE(actions.insertButton()->style().isProminent);
    EXPECT_FALSE(actions.explanation()->isVisible());

    QTest::mouseClick(actions.replaceButton(), Qt::LeftButton);
    EXPECT_EQ(calls.replace, 1);
    EXPECT_EQ(calls.insert, 0);
    EXPECT_TRUE(w.clipboard->texts.empty()) << "Replace does nothing else";
    EXPECT_EQ(script.calls, 0);

    // Copying first starts a confirmation, and the clock is not moved again. Copied can therefore
    // still be seen below only if removing Replace keeps the other buttons and their state.
    actions.textActions()->copyText();
    actions.setCanReplace(false);
    EXPECT_TRUE(actions.explanation()->isVisible());
    EXPECT_EQ(actions.explanation()->objectName(), "reshape.replaceUnavailable");
    EXPECT_EQ(test::spoken(actions.explanation()).name,
              "The note changed while this ran, so Replace is off.");
    EXPECT_LT(actions.explanation()->geometry().bottom(), actions.textActions()->geometry().top())
        << "the explanation stands above the grid";
    // With Replace gone, each remaining cell moves up one place: Insert takes (0, 0) and Save
    // fills the gap at (1, 1), leaving no hole in the grid.
    EXPECT_EQ(gridOf(*actions.textActions()), (Grid{{"reshape.insertBelow", {0, 0}},
                                                    {"reshape.copy", {0, 1}},
                                                    {"reshape.share", {1, 0}},
                                                    {"reshape.saveNote", {1, 1}}}));
    EXPECT_EQ(actions.textActions()->copyButton()->label().title, "Copied") << "nothing else";
    QTest::mouseClick(actions.insertButton(), Qt::LeftButton);
    EXPECT_EQ(calls.insert, 1);
}

TEST(ReshapeNoteActions, WithoutASaveThereIsNoSaveCell) {
    test::ContentWindow w;
    // An empty closure means no save cell, and false leaves out Replace, so Insert, Copy and Share
    // remain: three cells.
    ReshapeNoteActions actions("reshaped", false, nullptr, nullptr, {}, &w.root);
    EXPECT_EQ(actions.textActions()->saveButton(), nullptr);
    EXPECT_EQ(actions.textActions()->cells().size(), 3u);
}

TEST(ReshapeUndoNotice, ReadsTheMessageAndUndoButNotTheWand) {
    test::ContentWindow w(360, 200);
    int undos = 0;
    ReshapeUndoNotice notice(
        "Reshaped as bullets.", [&] { ++undos; }, &w.root);
    // The height depends on the width because the message can wrap, so it is computed for the same
    // 340 that is set.
    notice.resize(340, notice.heightForWidth(340));
    w.show();
    std::vector<QString> read;
    // Walks the notice's direct accessible children in reading order. The exact list proves that
    // the wand is absent and that the message comes before the button.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&notice);
    for (int i = 0; i < a->childCount(); ++i) {
        read.push_back(a->child(i)->text(QAccessible::Name));
    }
    EXPECT_EQ(read, (std::vector<QString>{"Reshaped as bullets.", "Undo"}));
    EXPECT_EQ(notice.undoButton()->objectName(), "reshape.undo");

    const QRect undo = notice.undoButton()->geometry();
    EXPECT_GE(undo.width(), 44);
    EXPECT_GE(undo.height(), 44);
    // (2, 2) is close to the corner of the button's square, well away from its text, and must
    // still count as a press.
    QTest::mouseClick(notice.undoButton(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(undos, 1) << "the corner of its 44-point square still counts";
    notice.undoButton()->setFocus();
    EXPECT_TRUE(notice.undoButton()->focusRing()->isShowing());
    // The radius is far larger than half the button's size, which gives fully rounded ends
    // whatever its dimensions.
    EXPECT_DOUBLE_EQ(notice.undoButton()->focusRing()->cornerRadius(), 1000);
    // right() is the last pixel inside, so at width 340 the button ends at 331 and leaves 8 points
    // after it.
    EXPECT_EQ(notice.width() - 1 - undo.right(), 8) << "8 points on the trailing side";
    EXPECT_EQ(notice.messageLabel()->geometry().left() > 16, true);
}

TEST(ReshapeUndoNotice, ALongMessageWrapsWithUndoCentredAtTheEnd) {
    test::ContentWindow w(360, 300);
    ReshapeUndoNotice notice("The note was reshaped into a numbered list of every step you "
                             "dictated, with the dates written out in full.",
                             nullptr, &w.root);
    notice.resize(300, notice.heightForWidth(300));
    w.show();
    // Height of one line in the given font, used as the unit for detecting a wrap. One line stays
    // below 1.5 units and two lines exceed it, which leaves slack for rounding.
    const int line =
        QFontMetrics(OrluneFonts::sans(14, QFont::Medium, TextStyle::footnote)).height();
    EXPECT_GT(notice.messageLabel()->height(), line * 1.5) << "it wraps";
    const QRect undo = notice.undoButton()->geometry();
    EXPECT_EQ(notice.width() - 1 - undo.right(), 8);
    // A difference of one pixel is allowed, because both centres are rounded to whole numbers.
    EXPECT_LE(std::abs(undo.center().y() - notice.height() / 2), 1);
}

} // namespace
} // namespace orlune
