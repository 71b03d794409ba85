#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Time/CalendarDay.hpp"

#include <string>
#include <string_view>

namespace orlune {

// The relative date labels of the library lists and detail panes. Pure apart from reading ICU
// data; any thread.
struct OrluneDateFormat {
    OrluneDateFormat() = delete;

    // "Today 9:41 AM", "Yesterday 9:41 AM", or "Mar 5, 9:41 AM" ("Mar 5, 2024, 9:41 AM" in
    // another year), for `date` seen from `now` in the calendar's time zone. "Today " and
    // "Yesterday " are fixed English words; the time and day parts follow `localeID` (an ICU
    // locale id such as "en_US").
    static std::string absolute(Date date, Date now, const CalendarDay& calendar,
                                std::string_view localeID);
    // As above in the system time zone and the default locale.
    static std::string absolute(Date date, Date now);

    // The short time of `date`, without a date.
    static std::string timeLabel(Date date, const CalendarDay& calendar, std::string_view localeID);
    // Abbreviated month and day, with the year when it differs from `now`'s.
    static std::string dayLabel(Date date, Date now, const CalendarDay& calendar,
                                std::string_view localeID);
};

} // namespace orlune
