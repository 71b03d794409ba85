/*
 * Checks the daily figures computed from a list of dictations: words spoken today, seconds saved
 * against typing, and the streak of consecutive days. The fixture builds dictations at Berlin
 * wall-clock times and passes them to DailyStats::compute with a "now" and a calendar, so no
 * result depends on the machine's clock or time zone. The remaining tests check the formatting of
 * saved time, including under a locale with a decimal comma, and the storage status texts. The
 * locale test changes process-wide state and must put it back before it ends.
 */
#include "Core/Base/Duration.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/RewriteDecision.hpp"
#include "Core/Stats/DailyStats.hpp"
#include "Core/Time/CalendarDay.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>
#include <vector>

namespace orlune {
namespace {

// Berlin: clocks go forward on 2026-03-29 (a 23-hour day) and back on 2026-10-25 (25 hours).
class DailyStatsTest : public ::testing::Test {
protected:
    const CalendarDay berlin{"Europe/Berlin"};

    // The year is fixed at 2026 because the clock-change rows in Streaks rely on that year's
    // dates. The default hour of noon keeps a dictation well away from the day's edges.
    Date at(int month, int day, int hour = 12, int minute = 0) const {
        return berlin.date(CalendarComponents{2026, month, day, hour, minute, 0});
    }

    // Sets neither cleanedText nor rewriteDecision, so the words are counted from the raw text
    // unless a test fills those in.
    Dictation dictation(Date createdAt, std::string text, double seconds = 1.0) const {
        Dictation d;
        d.id = Uuid::random();
        d.createdAt = createdAt;
        d.rawText = std::move(text);
        d.duration = Duration::fromSeconds(seconds);
        d.localeIdentifier = "en-US";
        return d;
    }

    // Joins n words with single spaces: words(3) gives "word word word", and words(0) gives an
    // empty text.
    static std::string words(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += i == 0 ? "word" : " word";
        }
        return out;
    }
};

TEST_F(DailyStatsTest, NoDictationsIsEmpty) {
    const auto stats = DailyStats::compute({}, at(5, 4), berlin);
    EXPECT_EQ(stats, DailyStats::empty());
    EXPECT_EQ(stats.savedTimeText(), "0s");
}

TEST_F(DailyStatsTest, SavedTimeAgainstThirtyEightWordsPerMinute) {
    struct Row {
        int words;
        double seconds;
        std::int64_t saved;
        const char* text;
    };
    // The saving is words / 38 * 60 minus the seconds spoken, rounded and never below 0. For 76
    // words in 30 s that is 120 - 30 = 90 seconds, shown as "1.5 min".
    for (const auto& r : {
             Row{38, 10.0, 50, "50s"},
             Row{76, 30.0, 90, "1.5 min"},
             // Speaking slower than typing saves nothing rather than a negative time.
             Row{10, 60.0, 0, "0s"},
             // 1/38*60 - 1.08 = 0.499 rounds to 0; 1.078 leaves 0.501, which rounds to 1.
             Row{1, 1.08, 0, "0s"},
             Row{1, 1.078, 1, "1s"},
         }) {
        const auto stats =
            DailyStats::compute({dictation(at(5, 4), words(r.words), r.seconds)}, at(5, 4), berlin);
        EXPECT_EQ(stats.wordsToday, r.words);
        EXPECT_EQ(stats.secondsSavedToday, r.saved) << r.words << " words in " << r.seconds;
        EXPECT_EQ(stats.savedTimeText(), r.text);
    }
}

TEST_F(DailyStatsTest, OnlyTodaysDictationsCountWordsButAllCountForTheStreak) {
    const std::vector<Dictation> all{
        dictation(at(5, 4, 0, 0), words(3), 1.0),   // first moment of the day
        dictation(at(5, 4, 23, 59), words(4), 1.0), // last minute of the day
        dictation(at(5, 3, 23, 59), words(100), 1.0),
        dictation(at(5, 5, 0, 0), words(100), 1.0),
    };
    const auto stats = DailyStats::compute(all, at(5, 4, 9), berlin);
    // Only the two dictations of 4 May count: 3 + 4 = 7. The 100-word ones lie one minute before
    // the day and at the first moment after it.
    EXPECT_EQ(stats.wordsToday, 7);
    // 4 May and 3 May make two days. The dictation of 5 May lies after "today" and adds nothing.
    EXPECT_EQ(stats.streakDays, 2);
}

TEST_F(DailyStatsTest, RevertedDictationCountsItsSpokenWords) {
    auto d = dictation(at(5, 4), "one two three", 1.0);
    d.cleanedText = "One.";
    d.rewriteDecision = RewriteDecision::reverted;
    // With the rewrite reverted, the three raw words count. Once the decision is cleared below,
    // the cleaned text "One." counts instead, giving 1.
    EXPECT_EQ(DailyStats::compute({d}, at(5, 4), berlin).wordsToday, 3);
    d.rewriteDecision.reset();
    EXPECT_EQ(DailyStats::compute({d}, at(5, 4), berlin).wordsToday, 1);
}

TEST_F(DailyStatsTest, Streaks) {
    struct Row {
        const char* name;
        std::vector<std::pair<int, int>> days; // month, day
        std::pair<int, int> today;
        std::int64_t streak;
    };
    // The streak starts at today and ends at the first day without a dictation, so "noneToday"
    // gives 0 even though the day before has one. In "springForward", 24 hours before 00:30 on 30
    // March is 23:30 on 28 March, so stepping by hours would miss 29 March; the walk has to step
    // by calendar days.
    for (const auto& r : {
             Row{"noneToday", {{5, 3}, {5, 2}}, {5, 4}, 0},
             Row{"gapEndsIt", {{5, 4}, {5, 3}, {5, 1}}, {5, 4}, 2},
             Row{"sameDayOnce", {{5, 4}, {5, 4}, {5, 4}, {5, 3}}, {5, 4}, 2},
             Row{"futureIgnored", {{5, 5}, {5, 4}}, {5, 4}, 1},
             // The walk back over the 23-hour day must not skip it.
             Row{"springForward", {{3, 30}, {3, 29}, {3, 28}}, {3, 30}, 3},
             Row{"springForwardPair", {{3, 30}, {3, 29}}, {3, 30}, 2},
             Row{"fallBack", {{10, 26}, {10, 25}, {10, 24}}, {10, 26}, 3},
         }) {
        std::vector<Dictation> all;
        for (const auto& [m, d] : r.days) {
            // Just after midnight, where a 24-hour step back from the next day would land wrong.
            all.push_back(dictation(at(m, d, 0, 30), "hi"));
        }
        const auto today = at(r.today.first, r.today.second, 0, 30);
        EXPECT_EQ(DailyStats::compute(all, today, berlin).streakDays, r.streak) << r.name;
    }
}

TEST_F(DailyStatsTest, DayBoundaryFollowsTheGivenTimeZone) {
    // 23:30 in Berlin on 4 May is already 5 May in Tokyo.
    const std::vector<Dictation> all{dictation(at(5, 4, 23, 30), words(5))};
    const CalendarDay tokyo("Asia/Tokyo");
    EXPECT_EQ(DailyStats::compute(all, at(5, 4, 12), berlin).wordsToday, 5);
    // Noon in Berlin is 19:00 in Tokyo, still 4 May, while the dictation falls at 06:30 on 5 May
    // there, so it is not one of today's.
    EXPECT_EQ(DailyStats::compute(all, at(5, 4, 12), tokyo).wordsToday, 0);
}

TEST(DailyStatsText, Thresholds) {
    struct Row {
        std::int64_t seconds;
        const char* text;
    };
    // The unit is chosen from the whole seconds before rounding: below 60 seconds, below 3600
    // minutes, then hours. That is why 3599 gives 59.98 rounded to "60.0 min" and not "1.0 hr".
    for (const auto& r : {Row{0, "0s"}, Row{45, "45s"}, Row{59, "59s"}, Row{60, "1.0 min"},
                          Row{750, "12.5 min"}, Row{3599, "60.0 min"}, Row{3600, "1.0 hr"},
                          Row{9000, "2.5 hr"}, Row{360000, "100.0 hr"}}) {
        EXPECT_EQ((DailyStats{0, r.seconds, 0}.savedTimeText()), r.text) << r.seconds;
    }
}

// A decimal comma from the user's locale never reaches the text.
TEST(DailyStatsText, IgnoresAGermanLocale) {
    struct CommaDecimal : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // Passing nullptr only queries the locale. The result is copied into a std::string because
    // later setlocale calls may overwrite the returned buffer.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    const bool haveGerman = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // The new locale takes ownership of the facet and deletes it, so there is no delete here. The
    // C and C++ locales are set separately because formatting code may read either one.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // These checks use EXPECT rather than ASSERT, so a failure does not return early and leave the
    // changed locales in place for later tests.
    EXPECT_EQ((DailyStats{0, 90, 0}.savedTimeText()), "1.5 min");
    EXPECT_EQ((DailyStats{0, 9000, 0}.savedTimeText()), "2.5 hr");
    // The C++ locale is restored first because std::locale::global also sets the C locale when
    // given a named locale; restoring the C locale last makes its saved value the final one.
    std::locale::global(previous);
    std::setlocale(LC_ALL, previousC.c_str());
    // GTEST_SKIP returns from the test, so it has to come after both locales are restored.
    if (!haveGerman) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed; checked with a decimal-comma C++ locale";
    }
}

TEST(DataSyncStatus, Texts) {
    EXPECT_EQ(DataSyncStatus::make(false), (DataSyncStatus{"Data storage", "This device only"}));
    EXPECT_EQ(DataSyncStatus::make(true).value, "Synced via the cloud");
}

} // namespace
} // namespace orlune
