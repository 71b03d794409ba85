// The diff text and the formatted transcript on the examples of their behaviour.

#include "OrluneUI/Content/Transcript/DiffText.hpp"
#include "OrluneUI/Content/Transcript/FormattedTranscriptText.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using Kind = DiffSegment::Kind;
using Row = FormattedTranscriptText::Row;
using test::spoken;

TEST(DiffText, DrawsOneParagraphAndReadsTheChanges) {
    struct Case {
        std::vector<DiffSegment> segments;
        QString text;
        // A run is a start, a length and a kind, counted in characters of text.
        std::vector<DiffText::Run> runs;
        QString label;
    };
    // Segments are joined by one space. "Call" fills 0 to 3 and the space is 4, so "the printer"
    // starts at 5; 5 + 11 + 1 = 17 is where "Dana" starts. The spoken label puts "removed" or
    // "inserted" before a changed segment and nothing before an equal one.
    const std::vector<Case> cases{
        {{{"Call", Kind::equal},
          {"the printer", Kind::removed},
          {"Dana", Kind::inserted},
          {"today", Kind::equal}},
         "Call the printer Dana today",
         {{0, 4, Kind::equal},
          {5, 11, Kind::removed},
          {17, 4, Kind::inserted},
          {22, 5, Kind::equal}},
         "Call removed the printer inserted Dana today"},
        {{{"Same words here", Kind::equal}},
         "Same words here",
         {{0, 15, Kind::equal}},
         "Same words here"},
        {{}, "", {}, ""},
    };
    for (const Case& c : cases) {
        const DiffText::Content content = DiffText::content(c.segments);
        EXPECT_EQ(content.text, c.text);
        EXPECT_EQ(content.runs, c.runs) << c.text.toStdString();
        EXPECT_EQ(content.spokenLabel, c.label);
        DiffText view(c.segments);
        EXPECT_EQ(spoken(&view).name, c.label);
    }
    // The gaps belong to no run: a strike never crosses them.
    const DiffText::Content removedTwice =
        DiffText::content({{"one", Kind::removed}, {"two", Kind::removed}});
    // "one" is 3 long, so "two" must start at 4. Neighbouring segments of the same kind stay
    // separate runs and are not merged across the space.
    EXPECT_EQ(removedTwice.runs[1].start, removedTwice.runs[0].length + 1);
    EXPECT_EQ(DiffText(std::vector<DiffSegment>{}).heightForWidth(300), 0) << "nothing drawn";
}

TEST(DiffText, ComparingTwoTextsKeepsNoLineBreaksOrRunsOfSpaces) {
    // The texts are compared word by word, so their spacing is lost and the result is joined with
    // single spaces. Neighbouring removed words share one run, and the removal comes before the
    // insertion that replaces it.
    const DiffText view("Call  the\nprinter   today", "Call Dana\n\ntoday");
    EXPECT_EQ(view.shown().text, "Call the printer Dana today");
    EXPECT_EQ(spoken(const_cast<DiffText*>(&view)).name,
              "Call removed the printer inserted Dana today");
    const DiffText same("one two", "one   two");
    // Texts that differ only in spacing are equal and give a single run. The assertion also keeps
    // front() from being called on an empty vector.
    ASSERT_EQ(same.shown().runs.size(), 1u);
    EXPECT_EQ(same.shown().runs.front().kind, Kind::equal);
}

TEST(FormattedTranscriptText, ListItemsAreMarkedByABulletHyphenOrAsteriskAndASpace) {
    struct Case {
        std::string line;
        std::optional<std::string> item;
    };
    // White space before the marker is dropped, but only one marker and one space after it are
    // removed: "-  two spaces" keeps its second space and a nested bullet stays in the text. A
    // marker followed by nothing but spaces is no item.
    for (const Case& c : std::vector<Case>{
             {"- book the room", "book the room"},
             {"  - indented", "indented"},
             {"\t* starred", "starred"},
             {"\u2022 dotted", "dotted"},
             {"\u2022 \u2022 nested", "\u2022 nested"},
             {"-  two spaces", " two spaces"},
             {"\u3000- ideographic space", "ideographic space"},
             {"-word", std::nullopt},
             {"-   ", std::nullopt},
             {"1. numbered", std::nullopt},
             {"plain", std::nullopt},
         }) {
        EXPECT_EQ(FormattedTranscriptText::listItemText(c.line), c.item) << c.line;
    }
}

TEST(FormattedTranscriptText, ASingleListItemLaysTheWholeTextOutAsRows) {
    struct Case {
        std::string text;
        // No value means that the text holds no list item and is not split into rows.
        std::optional<std::vector<Row>> rows;
    };
    // Once one item is found, the other lines become paragraphs word for word, so "After  " keeps
    // its trailing spaces. Lines that are empty or hold only spaces make no row, while "-   " is
    // neither blank nor an item and stays a paragraph.
    const std::vector<Case> cases{
        {"First line\nSecond line", std::nullopt},
        {"Intro\n  - item one\nOutro", std::vector<Row>{{Row::Kind::paragraph, "Intro"},
                                                        {Row::Kind::bullet, "item one"},
                                                        {Row::Kind::paragraph, "Outro"}}},
        {"Before\n\n\n\n- item\n   \nAfter  ", std::vector<Row>{{Row::Kind::paragraph, "Before"},
                                                                {Row::Kind::bullet, "item"},
                                                                {Row::Kind::paragraph, "After  "}}},
        {"-word\n- item\n-   ", std::vector<Row>{{Row::Kind::paragraph, "-word"},
                                                 {Row::Kind::bullet, "item"},
                                                 {Row::Kind::paragraph, "-   "}}},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormattedTranscriptText::rows(c.text), c.rows) << c.text;
    }
}

TEST(FormattedTranscriptText, BlankLinesBetweenRowsOpenNoExtraSpace) {
    const QFont font = OrluneFonts::serifBody();
    const FormattedTranscriptText none("One\n- two\nThree", font, OrluneColors::textPrimary);
    const FormattedTranscriptText three("One\n\n\n\n- two\nThree", font, OrluneColors::textPrimary);
    EXPECT_EQ(none.heightForWidth(400), three.heightForWidth(400));
    const QFontMetricsF metrics(font);
    // Three rows have two gaps between them. The sum holds because no row is long enough to wrap
    // at 400, and the tolerance takes up the rounding to whole points.
    EXPECT_NEAR(none.heightForWidth(400),
                3 * metrics.height() + 2 * FormattedTranscriptText::kRowSpacing, 1.5)
        << "three rows 8 points apart";
    // Without a list item the text keeps its blank lines: one block.
    const FormattedTranscriptText plain("One\n\n\nTwo", font, OrluneColors::textPrimary);
    EXPECT_FALSE(plain.shownRows().has_value());
    // Four lines count here: "One", two empty ones and "Two".
    EXPECT_NEAR(plain.heightForWidth(400), 4 * metrics.height(), 1.5);
    EXPECT_EQ(spoken(const_cast<FormattedTranscriptText*>(&plain)).name, "One\n\n\nTwo");
}

} // namespace
} // namespace orlune
