// The daily statistics card and its summary over a fixture library.

#include "Core/Time/CalendarDay.hpp"
#include "OrluneUI/Content/Library/DailyStatsCard.hpp"
#include "OrluneUI/Content/Library/DailyStatsSummary.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

namespace orlune {
namespace {

using test::spoken;

// The fixture's days are counted in UTC, so the test holds wherever it runs.
class DailyStatsTest : public ::testing::Test {
protected:
    DailyStatsTest() { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC")); }
    ~DailyStatsTest() override { icu::TimeZone::adoptDefault(previous_); }

    // Noon of a fixed day, and dictations some days before it.
    const Date today = CalendarDay("UTC").date({2025, 3, 12, 12, 0, 0});
    Dictation on(int daysBefore, std::string text, double seconds) const {
        Dictation d;
        d.createdAt = today.adding(-86400.0 * daysBefore);
        d.rawText = std::move(text);
        d.duration = Duration::fromSeconds(seconds);
        return d;
    }
    static std::string words(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += i ? " w" : "w";
        }
        return out;
    }

private:
    icu::TimeZone* previous_ = icu::TimeZone::createDefault();
};

TEST_F(DailyStatsTest, FiguresCaptionsAndTheSpokenSentenceFromTheLibrary) {
    struct Case {
        const char* name;
        std::vector<Dictation> dictations;
        std::array<QString, 3> figures;
        QString wordsCaption;
        QString sentence;
    };
    const std::vector<Case> cases{
        {"empty",
         {},
         {"0", "0s", "0"},
         "words today",
         "Today: 0 words dictated, 0s saved versus typing, 0-day streak"},
        {"one word",
         {on(0, "Hello", 0.2)},
         {"1", "1s", "1"},
         "word today",
         "Today: 1 word dictated, 1s saved versus typing, 1-day streak"},
        {"two words",
         {on(0, "Hello there", 1)},
         {"2", "2s", "1"},
         "words today",
         "Today: 2 words dictated, 2s saved versus typing, 1-day streak"},
        {"only earlier days",
         {on(1, "Yesterday I said this", 3), on(2, "And this", 2)},
         {"0", "0s", "0"},
         "words today",
         "Today: 0 words dictated, 0s saved versus typing, 0-day streak"},
        {"76 words in 30 s, three days running",
         {on(0, words(76), 30), on(1, "x", 1), on(2, "y", 1), on(4, "z", 1)},
         {"76", "1.5 min", "3"},
         "words today",
         "Today: 76 words dictated, 1.5 min saved versus typing, 3-day streak"},
        {"slower than typing",
         {on(0, words(10), 60)},
         {"10", "0s", "1"},
         "words today",
         "Today: 10 words dictated, 0s saved versus typing, 1-day streak"},
    };
    for (const Case& c : cases) {
        const DailyStatsSummary summary({c.dictations, today});
        const auto& columns = summary.card()->columns();
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(columns[i].figure, c.figures[i]) << c.name << " column " << i;
        }
        EXPECT_EQ(columns[0].caption, c.wordsCaption) << c.name;
        EXPECT_EQ(columns[1].caption, "saved typing") << c.name;
        EXPECT_EQ(columns[2].caption, "day streak") << c.name;
        EXPECT_EQ(spoken(summary.card()).name, c.sentence) << c.name;
        EXPECT_EQ(spoken(summary.card()).children, 0) << "one element";
    }
}

TEST_F(DailyStatsTest, TheColumnsHaveTheirSymbolsAndLargeFiguresAreShownWhole) {
    const DailyStatsCard card(1234567, "2.0 hr", 1000);
    const auto& columns = card.columns();
    EXPECT_EQ(columns[0].symbol, "text.word.spacing");
    EXPECT_EQ(columns[1].symbol, "clock.badge.checkmark");
    EXPECT_EQ(columns[2].symbol, "flame.fill");
    EXPECT_EQ(columns[0].figure, "1234567") << "no grouping separators";
    EXPECT_EQ(columns[1].figure, "2.0 hr") << "shown as it is";
    EXPECT_EQ(columns[2].figure, "1000");
    EXPECT_EQ(card.sizeHint().height(), DailyStatsCard(0, "0s", 0).sizeHint().height())
        << "a long figure shrinks, the card keeps its height";
}

TEST_F(DailyStatsTest, SummariesCompareByTheirDictationsAndDay) {
    const DailyStatsSummary::Inputs a{{on(0, "one two", 2)}, today};
    DailyStatsSummary::Inputs same = a;
    EXPECT_EQ(a, same);
    same.dictations.front().rawText = "one three";
    EXPECT_NE(a, same);
    DailyStatsSummary::Inputs otherDay = a;
    otherDay.day = today.adding(1);
    EXPECT_NE(a, otherDay);
}

TEST_F(DailyStatsTest, NewInputsAreComputedAfresh) {
    DailyStatsSummary summary({{}, today});
    summary.setInputs({{on(0, "a b c", 1)}, today});
    EXPECT_EQ(summary.card()->columns()[0].figure, "3");
    summary.setInputs({{on(0, "a b c", 1)}, today.adding(86400)});
    EXPECT_EQ(summary.card()->columns()[0].figure, "0") << "the next day";
    EXPECT_EQ(summary.card()->columns()[2].figure, "0") << "no dictation that day: no streak";
}

} // namespace
} // namespace orlune
