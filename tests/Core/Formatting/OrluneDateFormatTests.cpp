#include "Core/Formatting/OrluneDateFormat.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace orlune {
namespace {

// A fixed zone and a fixed "now": Wednesday 2025-03-12 15:30 in Berlin.
class OrluneDateFormatTest : public ::testing::Test {
protected:
    const CalendarDay berlin{"Europe/Berlin"};
    const Date now = berlin.date({2025, 3, 12, 15, 30, 0});

    Date at(int year, int month, int day, int hour, int minute) const {
        return berlin.date({year, month, day, hour, minute, 0});
    }
};

TEST_F(OrluneDateFormatTest, RelativeLabelsInGerman) {
    struct Case {
        const char* name;
        Date date;
        const char* label;
    };
    for (const auto& c : {
             Case{"one minute after midnight", at(2025, 3, 12, 0, 1), "Today 00:01"},
             Case{"later today", at(2025, 3, 12, 23, 59), "Today 23:59"},
             Case{"the evening before", at(2025, 3, 11, 21, 5), "Yesterday 21:05"},
             Case{"yesterday just after midnight", at(2025, 3, 11, 0, 0), "Yesterday 00:00"},
             Case{"two days ago", at(2025, 3, 10, 23, 59), "10. M\u00E4rz, 23:59"},
             Case{"previous year", at(2024, 12, 31, 8, 0), "31. Dez. 2024, 08:00"},
         }) {
        EXPECT_EQ(OrluneDateFormat::absolute(c.date, now, berlin, "de_DE"), c.label) << c.name;
    }
}

TEST_F(OrluneDateFormatTest, EnglishDayAndTimeParts) {
    const auto twoDaysAgo = at(2025, 3, 10, 9, 41);
    const auto label = OrluneDateFormat::absolute(twoDaysAgo, now, berlin, "en_US");
    // ICU puts a narrow no-break space before the day period.
    EXPECT_EQ(label, "Mar 10, 9:41\u202FAM");
    EXPECT_EQ(OrluneDateFormat::absolute(at(2024, 3, 10, 9, 41), now, berlin, "en_US"),
              "Mar 10, 2024, 9:41\u202FAM");
    EXPECT_EQ(OrluneDateFormat::absolute(at(2025, 3, 12, 9, 41), now, berlin, "en_US"),
              "Today 9:41\u202FAM");
}

TEST_F(OrluneDateFormatTest, DaysFollowTheCalendarsZone) {
    // 23:30 UTC on the 11th is already the 12th in Berlin.
    const CalendarDay utc("UTC");
    const auto lateUtc = utc.date({2025, 3, 11, 23, 30, 0});
    EXPECT_EQ(OrluneDateFormat::absolute(lateUtc, now, berlin, "de_DE"), "Today 00:30");
    EXPECT_EQ(OrluneDateFormat::absolute(lateUtc, now, utc, "de_DE"), "Yesterday 23:30");
}

TEST_F(OrluneDateFormatTest, YesterdayAcrossADaylightSavingChange) {
    // Berlin moved to summer time on 2025-03-30; the day before the 31st is the 30th.
    const auto after = at(2025, 3, 31, 12, 0);
    EXPECT_EQ(OrluneDateFormat::absolute(at(2025, 3, 30, 1, 30), after, berlin, "de_DE"),
              "Yesterday 01:30");
    EXPECT_EQ(OrluneDateFormat::absolute(at(2025, 3, 29, 23, 30), after, berlin, "de_DE"),
              "29. M\u00E4rz, 23:30");
}

TEST_F(OrluneDateFormatTest, SystemOverloadUsesTheProcessZoneAndLocale) {
    // This executable's own process: fix ICU's default zone and locale, then restore them.
    const std::unique_ptr<icu::TimeZone> savedZone(icu::TimeZone::createDefault());
    const icu::Locale savedLocale = icu::Locale::getDefault();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de_DE"), status);

    const auto date = at(2025, 3, 11, 21, 5);
    EXPECT_EQ(OrluneDateFormat::absolute(date, now), "Yesterday 21:05");

    icu::TimeZone::setDefault(*savedZone);
    icu::Locale::setDefault(savedLocale, status);
}

} // namespace
} // namespace orlune
