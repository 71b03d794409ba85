// How cleanup works: the three sections, the numbered stage rows and the selectable prompt.

#include "OrluneUI/Content/Cleanup/CleanupStageRow.hpp"
#include "OrluneUI/Content/Cleanup/CleanupTransparencyContent.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace orlune {
namespace {

using test::spoken;

// Builds a stage whose id and title both carry its number, so a row in the wrong place shows up in
// either one.
CleanupStageInfo stage(int n, bool active, std::string detail = "Removes um and uh.") {
    return {"stage" + std::to_string(n), "Stage " + std::to_string(n), std::move(detail), active};
}

// Lists the header of each section in the order the sections were added. The children also include
// the layout, which is no widget, so the cast skips it. Only direct labels are searched, so text
// deeper inside a card is not taken for a header; each section therefore needs a KitLabel as a
// direct child.
std::vector<QString> headers(QWidget* content) {
    std::vector<QString> out;
    for (QObject* child : content->children()) {
        if (auto* box = qobject_cast<QWidget*>(child)) {
            out.push_back(box->findChild<KitLabel*>(QString(), Qt::FindDirectChildrenOnly)->text());
        }
    }
    return out;
}

// Each engine row is one accessible element, with the label as its name and the setting as its
// value. Only the first row has an identifier; for the others the expected text is empty, as a
// QObject's name is until it is set.
TEST(CleanupTransparencyContent, ThreeSectionsUnderUpperCaseHeaders) {
    test::Window window(420, 900);
    auto* content = new CleanupTransparencyContent(
        "System speech engine", "Neutral", "On · Ollama", {stage(1, true), stage(2, false)},
        "You clean up dictated text.\nKeep the meaning.", &window.root);
    window.show();
    EXPECT_EQ(headers(content),
              (std::vector<QString>{"ACTIVE REWRITE ENGINE", "CLEANUP STAGES · IN ORDER",
                                    "LLM PROMPT · EXACTLY WHAT RUNS"}));
    EXPECT_EQ(content->sectionLayout()->count(), 3);

    struct Row {
        QString label;
        QString value;
        QString identifier;
    };
    const std::vector<Row> rows{{"Engine", "System speech engine", "cleanup.engine"},
                                {"Active style", "Neutral", ""},
                                {"AI polish", "On · Ollama", ""}};
    ASSERT_EQ(content->engineRows().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QWidget* row = content->engineRows()[i];
        EXPECT_EQ(spoken(row).name, rows[i].label);
        EXPECT_EQ(spoken(row).value, rows[i].value);
        EXPECT_EQ(spoken(row).children, 0) << "one element";
        EXPECT_EQ(row->objectName(), rows[i].identifier);
    }
    EXPECT_EQ(content->stagesSection()->objectName(), "cleanup.stages");
    // Searching from the named section has to reach the header first, which shows that the
    // identifier sits on the whole section and not on the card below it.
    EXPECT_EQ(content->stagesSection()->findChild<KitLabel*>()->text(), "CLEANUP STAGES · IN ORDER")
        << "the identifier covers the header too";
    EXPECT_EQ(content->prompt()->objectName(), "cleanup.prompt");
}

// Nothing collapses when the input is empty: a row keeps its label and height with an empty value,
// and the stage section keeps its header with no rows under it.
TEST(CleanupTransparencyContent, EmptyValuesKeepTheirLabelsAndNoStagesLeaveAnEmptyCard) {
    test::Window window(420, 600);
    auto* content = new CleanupTransparencyContent("", "", "", {}, "", &window.root);
    window.show();
    EXPECT_EQ(spoken(content->engineRows()[0]).name, "Engine");
    EXPECT_EQ(spoken(content->engineRows()[0]).value, "");
    EXPECT_GT(content->engineRows()[0]->height(), 40) << "the label still shows";
    EXPECT_TRUE(content->stageRows().empty());
    EXPECT_EQ(headers(content)[1], "CLEANUP STAGES · IN ORDER") << "the header stays";
}

TEST(CleanupTransparencyContent, StagesAreNumberedInTheOrderGiven) {
    test::Window window(420, 1400);
    std::vector<CleanupStageInfo> stages;
    for (int n = 1; n <= 10; ++n) {
        // Only the third stage is off. It sits among active ones to show that an inactive stage is
        // neither skipped nor moved, and still uses up its number.
        stages.push_back(stage(n, n != 3));
    }
    auto* content =
        new CleanupTransparencyContent("Engine", "Style", "Off", stages, "", &window.root);
    window.show();
    ASSERT_EQ(content->stageRows().size(), 10u);
    for (int n = 1; n <= 10; ++n) {
        // Rows count from 1 and the vector from 0, so stage n is found at n - 1; the row that is
        // off is therefore at index 2.
        const CleanupStageRow* row = content->stageRows()[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(row->index(), n);
        EXPECT_EQ(row->stage().id, "stage" + std::to_string(n));
    }
    const CleanupStageRow* off = content->stageRows()[2];
    EXPECT_EQ(off->stateWord(), "Off");
    // A stage that is off is dimmed, but its state is also given as a word and as the spoken
    // value, so it does not depend on sight of the fading.
    EXPECT_EQ(off->opacity(), 0.55);
    EXPECT_EQ(spoken(const_cast<CleanupStageRow*>(off)).name,
              "Step 3, Stage 3, Removes um and uh.");
    EXPECT_EQ(spoken(const_cast<CleanupStageRow*>(off)).value, "Off");
    const CleanupStageRow* on = content->stageRows()[9];
    EXPECT_EQ(on->stateWord(), "Runs");
    EXPECT_EQ(on->opacity(), 1.0);
    EXPECT_EQ(spoken(const_cast<CleanupStageRow*>(on)).name,
              "Step 10, Stage 10, Removes um and uh.");
}

// The height has to follow from the width. The short text fits on one line at 300 and at 600, so
// its height stays the same, while the long one needs more lines at 300 and must grow by them
// instead of being cut.
TEST(CleanupStageRow, ALongExplanationWrapsAndIsNeverCut) {
    const CleanupStageRow shortRow(1, stage(1, true));
    const CleanupStageRow longRow(
        1, stage(1, true,
                 "Turns spoken numbers, dates, amounts of money and telephone numbers into "
                 "digits, and spoken lists into lines that begin with a bullet, as you would "
                 "write them yourself."));
    const int narrow = 300;
    EXPECT_EQ(shortRow.heightForWidth(narrow), shortRow.heightForWidth(600));
    EXPECT_GT(longRow.heightForWidth(narrow), longRow.heightForWidth(600));
    EXPECT_GT(longRow.heightForWidth(narrow), shortRow.heightForWidth(narrow) + 30);
    // However short the text, the row is at least 16 + 26 + 16 = 58 high, so the badge always fits
    // between the paddings.
    EXPECT_GE(shortRow.heightForWidth(narrow), 16 + 26 + 16) << "padding around the badge";
}

TEST(CleanupTransparencyContent, ThePromptKeepsItsLinesAndCanBeSelectedAndCopied) {
    test::Window window(420, 700);
    // Covers what a label might alter: an empty line, leading spaces, and 400 characters without a
    // single place to break.
    const std::string prompt = "Line one\n\n  Line three, indented\n" + std::string(400, 'x');
    auto* content = new CleanupTransparencyContent("E", "S", "P", {}, prompt, &window.root);
    window.show();
    QLabel* label = content->prompt();
    EXPECT_EQ(label->text().toStdString(), prompt);
    // By default a QLabel guesses whether its text is rich text, so a prompt containing tags could
    // be rendered instead of shown as written.
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << "shown verbatim";
    EXPECT_TRUE(label->wordWrap()) << "never truncated";
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_EQ(spoken(label).name, "LLM prompt");
    // The clipboard is shared beyond this test. Emptying it first makes sure that the text found
    // at the end comes from this copy.
    QGuiApplication::clipboard()->clear();
    label->setFocus();
    // Eight characters from the start are exactly "Line one", without the line break that follows.
    label->setSelection(0, 8);
    QTest::keySequence(label, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Line one");
}

} // namespace
} // namespace orlune
