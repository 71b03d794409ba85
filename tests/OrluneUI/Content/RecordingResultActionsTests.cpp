/*
 * Pins down the enum behind the result buttons and drives the three-button panel through mouse
 * clicks and direct calls. Each panel test puts the widget in a test window with a recording
 * clipboard and a hand-advanced executor, so a copy leads to a clipboard entry, a title change
 * and, once the clock is moved, the change back. Dictate again and Done report to callbacks held
 * by the test, while Copy is handled inside the panel. The window has to exist before the panel,
 * which takes its root as parent.
 */
#include "ContentTestSupport.hpp"
#include "OrluneUI/Content/Recording/RecordingResultAction.hpp"
#include "OrluneUI/Content/Recording/RecordingResultActions.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <chrono>

namespace orlune {
namespace {

using namespace std::chrono_literals;

TEST(RecordingResultAction, CasesTitlesSymbolsAndRawValues) {
    EXPECT_EQ(allCases<RecordingResultAction>(),
              (std::array{RecordingResultAction::copy, RecordingResultAction::dictateAgain,
                          RecordingResultAction::done}));
    EXPECT_EQ(title(RecordingResultAction::dictateAgain), "Dictate again");
    EXPECT_EQ(systemImage(RecordingResultAction::done), "checkmark");
    EXPECT_EQ(fromRaw<RecordingResultAction>("dictateAgain"), RecordingResultAction::dictateAgain);
    // Raw values match the enumerator's spelling exactly, so a capitalised name gives no case at
    // all rather than the nearest one.
    EXPECT_EQ(fromRaw<RecordingResultAction>("Copy"), std::nullopt) << "case-sensitive";
    EXPECT_EQ(rawValue(RecordingResultAction::copy), "copy");
}

// Tallies of the owner's callbacks. The lambdas hold it by reference, so it is declared before the
// panel and outlives it.
struct Counts {
    int again = 0;
    int done = 0;
};

TEST(RecordingResultActions, CopyConfirmsForOneAndAHalfSecondsAfterTheLastCopy) {
    test::ContentWindow w;
    Counts counts;
    RecordingResultActions actions(
        "Meet at noon.", [&] { ++counts.again; }, [&] { ++counts.done; }, &w.root);
    w.show();
    EXPECT_EQ(actions.copyButton()->objectName(), "recording.result.copy");
    EXPECT_EQ(test::spoken(actions.copyButton()).name, "Copy");
    EXPECT_EQ(actions.copyButton()->symbol(), "doc.on.doc");

    QTest::mouseClick(actions.copyButton(), Qt::LeftButton);
    EXPECT_EQ(w.clipboard->texts, std::vector<std::string>{"Meet at noon."});
    EXPECT_EQ(actions.copyButton()->title(), "Copied");
    EXPECT_EQ(actions.copyButton()->symbol(), "checkmark.circle.fill");
    EXPECT_EQ(test::spoken(actions.copyButton()).name, "Copied") << "the label follows the title";
    // The second copy comes at 1.0 s and restarts the wait. At 2.4 s the title still reads Copied,
    // although the first copy's wait would have ended at 1.5 s; at 2.5 s it goes back.
    w.executor.advanceBy(1s);
    QTest::mouseClick(actions.copyButton(), Qt::LeftButton);
    w.executor.advanceBy(1400ms);
    EXPECT_EQ(actions.copyButton()->title(), "Copied");
    w.executor.advanceBy(100ms);
    EXPECT_EQ(actions.copyButton()->title(), "Copy");
    EXPECT_EQ(counts.again + counts.done, 0) << "the owner is not told about a copy";
}

TEST(RecordingResultActions, AClipboardThatRefusesShowsNoCopied) {
    test::ContentWindow w;
    w.clipboard->accepts = false;
    RecordingResultActions actions("text", nullptr, nullptr, &w.root);
    w.show();
    EXPECT_FALSE(actions.copyText());
    // The fake clipboard records the attempt even when it refuses, so one entry shows that the
    // write was tried and that its result decided the title.
    EXPECT_EQ(w.clipboard->texts.size(), 1u);
    EXPECT_EQ(actions.copyButton()->title(), "Copy");
    EXPECT_FALSE(actions.isShowingCopied());
}

TEST(RecordingResultActions, EmptyTextDisablesCopyWhileTheOtherButtonsStillWork) {
    test::ContentWindow w;
    Counts counts;
    RecordingResultActions actions(
        "", [&] { ++counts.again; }, [&] { ++counts.done; }, &w.root);
    w.show();
    EXPECT_FALSE(actions.copyButton()->isEnabled());
    EXPECT_DOUBLE_EQ(actions.copyButton()->drawnOpacity(), 0.55);
    EXPECT_EQ(test::spoken(actions.copyButton()).value, "No text available");
    // A disabled button ignores the click, so no write is even attempted.
    QTest::mouseClick(actions.copyButton(), Qt::LeftButton);
    EXPECT_TRUE(w.clipboard->texts.empty());

    QTest::mouseClick(actions.dictateAgainButton(), Qt::LeftButton);
    QTest::mouseClick(actions.doneButton(), Qt::LeftButton);
    EXPECT_EQ(counts.again, 1);
    EXPECT_EQ(counts.done, 1);
    EXPECT_EQ(actions.dictateAgainButton()->objectName(), "recording.result.dictateAgain");
    EXPECT_EQ(actions.doneButton()->objectName(), "recording.result.done");
    EXPECT_EQ(test::spoken(actions.dictateAgainButton()).name, "Dictate again");
    EXPECT_EQ(test::spoken(actions.doneButton()).name, "Done");

    actions.setText("now there is text");
    EXPECT_TRUE(actions.copyButton()->isEnabled());
    EXPECT_EQ(test::spoken(actions.copyButton()).value, "");
}

TEST(RecordingResultActions, ANewTextKeepsARunningConfirmation) {
    test::ContentWindow w;
    RecordingResultActions actions("first", nullptr, nullptr, &w.root);
    w.show();
    actions.copyText();
    // New text changes what the next copy writes, but it neither ends the confirmation nor copies
    // by itself.
    actions.setText("second");
    EXPECT_EQ(actions.copyButton()->title(), "Copied");
    actions.copyText();
    EXPECT_EQ(w.clipboard->texts, (std::vector<std::string>{"first", "second"}));
}

TEST(RecordingResultActions, CopyAndDictateAgainShareTheRowAboveAFullWidthDone) {
    test::ContentWindow w(420, 300);
    RecordingResultActions actions("x", nullptr, nullptr, &w.root);
    actions.resize(400, actions.sizeHint().height());
    w.show();
    const QRect copy = actions.copyButton()->geometry();
    const QRect again = actions.dictateAgainButton()->geometry();
    const QRect done = actions.doneButton()->geometry();
    EXPECT_EQ(copy.top(), again.top());
    EXPECT_LE(std::abs(copy.width() - again.width()), 1);
    // QRect::right() and bottom() name the last pixel inside, hence the extra 1 when measuring a
    // gap. Of the 400 points, the two upper buttons get (400 - 12) / 2 = 194 each.
    EXPECT_EQ(again.left() - copy.right() - 1, 12);
    EXPECT_GE(copy.height(), 54);
    EXPECT_EQ(done.top() - copy.bottom() - 1, 12);
    EXPECT_EQ(done.width(), 400);
    // Every button is reachable from the keyboard.
    for (QWidget* b : {static_cast<QWidget*>(actions.copyButton()),
                       static_cast<QWidget*>(actions.dictateAgainButton()),
                       static_cast<QWidget*>(actions.doneButton())}) {
        EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus);
    }
}

} // namespace
} // namespace orlune
