#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Time/CalendarDay.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orlune {

// The daily statistics card: words dictated on one day, the time that saved compared with
// typing, and the run of consecutive days with dictations ending with that day.
struct DailyStats {
    // The typing speed speech is compared with.
    static constexpr double typingWordsPerMinute = 38.0;

    // Words of the day's dictations.
    std::int64_t wordsToday = 0;
    // Seconds saved that day compared with typing; never negative.
    std::int64_t secondsSavedToday = 0;
    // Consecutive local days with dictations, ending with the day itself (0 when it has none).
    std::int64_t streakDays = 0;

    // All zero.
    static DailyStats empty() { return {}; }

    // The statistics of the local day holding `day`, by `calendar`'s time zone. Never fails.
    static DailyStats compute(const std::vector<Dictation>& dictations, Date day,
                              const CalendarDay& calendar);

    // "45s" below a minute, "12.5 min" below an hour, "2.5 hr" from an hour; always a "."
    // decimal point whatever the locale.
    std::string savedTimeText() const;

    bool operator==(const DailyStats&) const = default;
};

// The row that tells where the library's data is kept.
struct DataSyncStatus {
    std::string title;
    std::string value;

    // "Data storage", and whether the library is mirrored to the private cloud database.
    static DataSyncStatus make(bool cloudSync);

    bool operator==(const DataSyncStatus&) const = default;
};

} // namespace orlune
