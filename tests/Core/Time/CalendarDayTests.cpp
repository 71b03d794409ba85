/*
 * Checks how CalendarDay maps instants to local days in a named ICU time zone and back. The
 * recurring path is to build a Date from components, find the start of its day or add days, then
 * compare components, day numbers or elapsed seconds. Days are counted by the calendar and not by
 * blocks of 24 hours, which the daylight-saving table proves with days of 23, 23.5 and 25 hours.
 * The expected lengths depend on the time-zone rules ICU has for 2026.
 */
#include "Core/Time/CalendarDay.hpp"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <ostream>
#include <stdexcept>

namespace orlune {

// GoogleTest finds this printer through the argument's namespace. That lookup does not enter the
// unnamed namespace below, so the function has to stay outside it.
void PrintTo(const CalendarComponents& c, std::ostream* out) {
    *out << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
         << c.second;
}

namespace {

constexpr double kHour = 3600.0;

// Relies on CalendarDay::date itself, so tests that use it assume that conversion works; the next
// test ties it to the reference date.
Date utc(int year, int month, int day, int hour = 0, int minute = 0) {
    return CalendarDay("UTC").date({year, month, day, hour, minute, 0});
}

TEST(CalendarDay, DayNumbersCountFromTheReferenceDate) {
    const CalendarDay zone("UTC");
    EXPECT_EQ(zone.dayNumber(Date::fromSecondsSinceReferenceDate(0)), 0);
    // Day numbers round down, not towards zero: one second before the reference date is already
    // day -1.
    EXPECT_EQ(zone.dayNumber(Date::fromSecondsSinceReferenceDate(-1)), -1);
    EXPECT_EQ(zone.dayNumber(Date::fromSecondsSinceReferenceDate(86399.5)), 0);
    // 2001 is not a leap year, so the first day of 2002 has number 365.
    EXPECT_EQ(zone.dayNumber(utc(2002, 1, 1)), 365);
    EXPECT_EQ(zone.dayNumber(utc(2026, 3, 29)) - zone.dayNumber(utc(2026, 2, 28)), 29);
    EXPECT_EQ(zone.date({2001, 1, 1, 0, 0, 0}), Date::fromSecondsSinceReferenceDate(0));
}

struct ChangeCase {
    const char* zone;
    CalendarComponents day; // noon of the changing day
    double hours;           // its length
};

class DaylightSavingChange : public ::testing::TestWithParam<ChangeCase> {};

// Works from noon, which exists exactly once on these days, and derives both midnights from it.
// The next start is found by adding a calendar day first; adding 24 hours could land at another
// wall-clock time.
TEST_P(DaylightSavingChange, DaysKeepTheirNumbersAndTrueLength) {
    const auto& c = GetParam();
    const CalendarDay zone(c.zone);
    const Date noon = zone.date(c.day);
    const Date start = zone.startOfDay(noon);
    const Date nextStart = zone.startOfDay(zone.addingDays(noon, 1));

    // Exact comparison of doubles is fine, as whole and half hours are exact in seconds: 23.5
    // hours are 84600.
    EXPECT_EQ(nextStart.secondsSince(start), c.hours * kHour);
    const auto first = zone.components(start);
    EXPECT_EQ(first.day, c.day.day);
    EXPECT_EQ(zone.components(start.adding(-1)).day,
              zone.components(zone.addingDays(noon, -1)).day);
    // Dividing elapsed seconds by 86400 would give 0 whole days for a 23-hour day; the number must
    // still rise by one.
    EXPECT_EQ(zone.dayNumber(nextStart) - zone.dayNumber(start), 1);
    EXPECT_EQ(zone.dayNumber(nextStart.adding(-1)), zone.dayNumber(start));
    EXPECT_EQ(zone.dayNumber(zone.addingDays(noon, -1)) + 1, zone.dayNumber(noon));
    // Adding a day keeps the wall clock, so the elapsed time is the day's true length.
    EXPECT_EQ(zone.components(zone.addingDays(noon, 1)).hour, 12);
    EXPECT_EQ(zone.addingDays(zone.addingDays(noon, 1), -1), noon);
}

// Spring changes shorten the day and autumn changes lengthen it. The 30 March row is an ordinary
// day for comparison, and Lord Howe shifts by half an hour, hence 23.5.
INSTANTIATE_TEST_SUITE_P(
    Table, DaylightSavingChange,
    ::testing::Values(ChangeCase{"Europe/Berlin", {2026, 3, 29, 12, 0, 0}, 23},
                      ChangeCase{"Europe/Berlin", {2026, 10, 25, 12, 0, 0}, 25},
                      ChangeCase{"Europe/Berlin", {2026, 3, 30, 12, 0, 0}, 24},
                      ChangeCase{"America/New_York", {2026, 3, 8, 12, 0, 0}, 23},
                      ChangeCase{"America/New_York", {2026, 11, 1, 12, 0, 0}, 25},
                      // Midnight itself is skipped here: the day starts at 01:00.
                      ChangeCase{"America/Santiago", {2026, 9, 6, 12, 0, 0}, 23},
                      ChangeCase{"Australia/Lord_Howe", {2026, 10, 4, 12, 0, 0}, 23.5}));

TEST(CalendarDay, ASkippedMidnightStartsTheDayAtTheChange) {
    const CalendarDay zone("America/Santiago");
    const Date start = zone.startOfDay(zone.date({2026, 9, 6, 12, 0, 0}));
    EXPECT_EQ(zone.components(start), (CalendarComponents{2026, 9, 6, 1, 0, 0}));
    // One second earlier is still the 5th, so the two days meet without a gap.
    EXPECT_EQ(zone.components(start.adding(-1)).day, 5);
}

// 23:30 UTC is 00:30 on the next day in Berlin, one hour ahead, but 19:30 in New York, where
// summer time is already four hours behind.
TEST(CalendarDay, ComponentsAreLocal) {
    const Date instant = utc(2026, 3, 28, 23, 30);
    EXPECT_EQ(CalendarDay("UTC").components(instant), (CalendarComponents{2026, 3, 28, 23, 30}));
    EXPECT_EQ(CalendarDay("Europe/Berlin").components(instant),
              (CalendarComponents{2026, 3, 29, 0, 30}));
    EXPECT_EQ(CalendarDay("America/New_York").components(instant),
              (CalendarComponents{2026, 3, 28, 19, 30}));
    // 23:30 and 00:10 UTC fall on two days in UTC, but on one in Berlin, at 00:30 and 01:10.
    EXPECT_FALSE(CalendarDay("UTC").isSameDay(instant, utc(2026, 3, 29, 0, 10)) ==
                 CalendarDay("Europe/Berlin").isSameDay(instant, utc(2026, 3, 29, 0, 10)));
}

TEST(CalendarDay, AddingDaysCrossesMonthsAndLeapDays) {
    const CalendarDay zone("Europe/Berlin");
    const Date d = zone.date({2028, 2, 28, 9, 15, 0});
    EXPECT_EQ(zone.components(zone.addingDays(d, 1)), (CalendarComponents{2028, 2, 29, 9, 15}));
    EXPECT_EQ(zone.components(zone.addingDays(d, 2)), (CalendarComponents{2028, 3, 1, 9, 15}));
    // 28 February is the 59th day of its year, so going back 59 days reaches the last day of the
    // year before.
    EXPECT_EQ(zone.components(zone.addingDays(d, -59)), (CalendarComponents{2027, 12, 31, 9, 15}));
}

TEST(CalendarDay, RefusesAnUnknownZone) {
    // ICU answers an unknown id with a substitute zone instead of an error, so the refusal has to
    // come from CalendarDay.
    EXPECT_THROW(CalendarDay("Mars/Olympus_Mons"), std::invalid_argument);
    EXPECT_THROW(CalendarDay(""), std::invalid_argument);
    EXPECT_EQ(CalendarDay("Europe/Berlin").timeZoneId(), "Europe/Berlin");
}

// The ICU default belongs to the whole process, so it is put back before the checks; left on
// Tokyo, it would affect later tests. adoptDefault takes ownership, hence the release. The checks
// run after the restoring and so also show that the returned value keeps the zone it was made
// with.
TEST(CalendarDay, SystemZoneIsIcusDefault) {
    std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Tokyo"));
    const auto system = CalendarDay::systemZone();
    icu::TimeZone::adoptDefault(saved.release());
    EXPECT_EQ(system.timeZoneId(), "Asia/Tokyo");
    // Tokyo is nine hours ahead: 20:00 UTC on the 1st is 05:00 on the 2nd.
    EXPECT_EQ(system.components(utc(2026, 1, 1, 20)).day, 2);
}

TEST(CalendarDay, CopiesAreIndependentValues) {
    const CalendarDay berlin("Europe/Berlin");
    CalendarDay copy = berlin;
    // Assigning to the copy must not reach the value it was copied from.
    copy = CalendarDay("America/New_York");
    EXPECT_EQ(berlin.timeZoneId(), "Europe/Berlin");
    EXPECT_EQ(copy.timeZoneId(), "America/New_York");
}

} // namespace
} // namespace orlune
