/*
 * Checks three small text widgets in a test window: a section heading, a line of word counts and
 * an editable title. The heading and the counts are compared both as drawn and as assistive
 * technology reads them. The tests that edit the title change the text, then press Return or take
 * the focus away, and look at what the commit callback collected. Focus decides when a draft is
 * committed and whether a title from outside may replace it, so these tests show the window before
 * they move the focus.
 */
#include "ContentTestSupport.hpp"
#include "OrluneUI/Content/Transcript/SectionLabel.hpp"
#include "OrluneUI/Content/Transcript/SpeechStatsLabel.hpp"
#include "OrluneUI/Content/Transcript/TitleEditor.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

namespace orlune {
namespace {

// Only the drawn text is put in capitals; the spoken name keeps the spelling it was given.
// Capitals can lengthen the text, as ß becomes SS, so converting one character at a time would not
// do.
TEST(SectionLabel, ShowsTheHeadingInCapitalsWithAnOptionalSymbolBeforeIt) {
    test::Window w;
    SectionLabel plain("First transcript", std::nullopt, &w.root);
    EXPECT_EQ(plain.textLabel()->text(), "FIRST TRANSCRIPT");
    EXPECT_EQ(plain.iconView(), nullptr);
    EXPECT_EQ(test::spoken(&plain).role, QAccessible::Heading);
    EXPECT_EQ(test::spoken(&plain).name, "First transcript");

    SectionLabel withIcon("straße", std::string("waveform.badge.magnifyingglass"), &w.root);
    withIcon.resize(300, withIcon.sizeHint().height());
    w.show();
    EXPECT_EQ(withIcon.textLabel()->text(), QString::fromUtf8("STRASSE")) << "full case mapping";
    ASSERT_NE(withIcon.iconView(), nullptr);
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. With the icon
    // ending at pixel 15 and the text starting at 24, the gap is 24 - 15 - 1 = 8.
    EXPECT_EQ(withIcon.textLabel()->geometry().left() - withIcon.iconView()->geometry().right() - 1,
              8);
    EXPECT_EQ(withIcon.width(), 300) << "it takes the offered width";
}

// The rate is left out both when there is none and when it is 0, and only a count of exactly 1
// takes the singular.
TEST(SpeechStatsLabel, SummaryByTable) {
    test::Window w;
    const std::vector<std::tuple<std::int64_t, std::optional<std::int64_t>, QString>> cases{
        {1, std::nullopt, "1 word"},
        {250, 140, QString::fromUtf8("250 words \u00B7 140 wpm")},
        {250, 0, "250 words"},
        {0, std::nullopt, "0 words"},
    };
    for (const auto& [words, wpm, expected] : cases) {
        SpeechStatsLabel label(words, wpm, OrluneColors::textSecondary, &w.root);
        EXPECT_EQ(label.summary(), expected);
        EXPECT_EQ(test::spoken(&label).name, expected) << "one element, read as the line";
        EXPECT_EQ(test::spoken(&label).children, 0);
    }
    SpeechStatsLabel label(3, 90, OrluneColors::accent, &w.root);
    // New values replace both numbers, so the earlier rate of 90 must not linger beside the new
    // word count.
    label.setValues(4, std::nullopt);
    EXPECT_EQ(label.summary(), "4 words");
}

// Collects each committed title in order. The sink keeps a pointer to this object, so tests
// declare it before the editor; it is then destroyed later and a late commit still finds it.
struct Commits {
    std::vector<std::string> values;
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& v) { values.push_back(v); };
    }
};

TEST(TitleEditor, ReturnCommitsTheTrimmedTextAndShowsItTrimmed) {
    test::Window w;
    Commits commits;
    TitleEditor editor("Draft", "Add a title", commits.sink(), &w.root);
    w.show();
    editor.setFocus();
    editor.setText("  Weekly sync \n");
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(commits.values, std::vector<std::string>{"Weekly sync"});
    EXPECT_EQ(editor.text(), "Weekly sync");
    EXPECT_TRUE(editor.hasFocus()) << "Return never moves focus";

    // Leaving commits again only while the caller has not passed the title back.
    editor.clearFocus();
    // The editor compares with the title its caller last gave it, not with its own last commit.
    // That is still "Draft", so leaving the field sends "Weekly sync" a second time.
    EXPECT_EQ(commits.values.size(), 2u);
    // Now the caller's title equals the text, so gaining and losing focus adds no third commit.
    editor.setTitle("Weekly sync");
    editor.setFocus();
    editor.clearFocus();
    EXPECT_EQ(commits.values.size(), 2u);
}

TEST(TitleEditor, AnUnchangedTitleIsNotCommitted) {
    test::Window w;
    Commits commits;
    TitleEditor editor("Groceries", "Add a title", commits.sink(), &w.root);
    w.show();
    editor.setFocus();
    // The text is trimmed before it is compared, so trailing spaces alone are no change. The field
    // still drops them, although nothing is committed.
    editor.setText("Groceries  ");
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_TRUE(commits.values.empty());
    EXPECT_EQ(editor.text(), "Groceries");
}

// An empty title is a change like any other and reaches the callback as an empty string. Here
// losing the focus commits it, without Return.
TEST(TitleEditor, ClearingTheFieldCommitsTheEmptyTitleAndShowsThePlaceholder) {
    test::Window w;
    Commits commits;
    TitleEditor editor("Groceries", "Add a title", commits.sink(), &w.root);
    w.show();
    editor.setFocus();
    editor.clear();
    editor.clearFocus();
    EXPECT_EQ(commits.values, std::vector<std::string>{""});
    EXPECT_EQ(editor.placeholderText(), "Add a title");
    EXPECT_TRUE(editor.text().isEmpty());
}

TEST(TitleEditor, ANewTitleReplacesTheDraftOnlyWhileTheFieldIsNotFocused) {
    test::Window w;
    Commits commits;
    TitleEditor editor("One", "Add a title", commits.sink(), &w.root);
    w.show();
    editor.clearFocus();
    editor.setTitle("Two");
    EXPECT_EQ(editor.text(), "Two");
    editor.setFocus();
    editor.setText("My edit");
    // A title arriving while the field has the focus must not overwrite what is being typed. The
    // draft stays uncommitted, because the field has been neither left nor confirmed with Return.
    editor.setTitle("Three");
    EXPECT_EQ(editor.text(), "My edit") << "the user's edit stays";
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(editor.text(), "My edit") << "Escape does nothing of its own";
    EXPECT_TRUE(commits.values.empty());
}

TEST(TitleEditor, ReadsAsTitleInTheSerifHeadlineWithoutAFrame) {
    test::Window w;
    // The editor is built without a callback here; the test commits nothing and looks only at how
    // the field presents itself.
    TitleEditor editor("", "Add a title", nullptr, &w.root);
    EXPECT_EQ(editor.accessibleName(), "Title");
    EXPECT_EQ(editor.accessibleDescription(), "Add a title");
    EXPECT_FALSE(editor.hasFrame());
    EXPECT_EQ(editor.font().family(), OrluneFonts::serifFamily);
    EXPECT_TRUE(editor.focusPolicy() & Qt::TabFocus);
    w.show();
    // rgb() leaves the alpha channel out, so this compares the hue and shade but not the opacity.
    // The expected color is the one for the light appearance.
    EXPECT_EQ(editor.palette().color(QPalette::PlaceholderText).rgb(),
              OrluneColors::textTertiary.resolve(Appearance::light).rgb());
}

} // namespace
} // namespace orlune
