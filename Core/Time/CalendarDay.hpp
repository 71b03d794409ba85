#pragma once

#include "Core/Base/Date.hpp"

#include <unicode/uversion.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace orlune {

// The wall-clock fields of a moment in one time zone (Gregorian calendar, month 1...12).
struct CalendarComponents {
    int year = 2001;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const CalendarComponents&) const = default;
};

// Calendar-day questions in one time zone: the start of a local day, day numbers for "Today",
// "Yesterday" and streaks, wall-clock fields and day arithmetic. Immutable and safe to share
// between threads (each call works on its own ICU calendar).
class CalendarDay {
public:
    // The zone with ICU id `timeZoneId` ("Europe/Berlin", "UTC"). Throws std::invalid_argument
    // for an id ICU does not know.
    explicit CalendarDay(std::string_view timeZoneId);
    // ICU's default zone: the host's zone ($TZ, /etc/localtime) unless the process set another.
    static CalendarDay systemZone();

    ~CalendarDay();
    CalendarDay(const CalendarDay&);
    CalendarDay& operator=(const CalendarDay&);
    CalendarDay(CalendarDay&&) noexcept;
    CalendarDay& operator=(CalendarDay&&) noexcept;

    // The canonical ICU id of the zone.
    std::string timeZoneId() const;

    // The first moment of the local day that holds `date` (after a skipped midnight, the moment
    // the day begins).
    Date startOfDay(Date date) const;
    // Days since 2001-01-01 counted in local days: consecutive local days differ by exactly 1,
    // whatever their length (23 or 25 hours on a daylight-saving change).
    std::int64_t dayNumber(Date date) const;
    // True when both moments fall on the same local day.
    bool isSameDay(Date a, Date b) const;
    // The local wall-clock fields of `date`.
    CalendarComponents components(Date date) const;
    // The moment with these local fields; a wall time skipped by a daylight-saving change is
    // read with the offset before the change, a repeated one as its first occurrence.
    Date date(const CalendarComponents& fields) const;
    // The same wall-clock time `days` local days later (earlier when negative).
    Date addingDays(Date date, int days) const;

private:
    explicit CalendarDay(std::unique_ptr<const icu::Calendar> prototype);
    std::unique_ptr<icu::Calendar> calendarAt(Date date) const;

    std::unique_ptr<const icu::Calendar> prototype_;
};

} // namespace orlune
