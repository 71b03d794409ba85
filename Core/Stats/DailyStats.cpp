#include "Core/Stats/DailyStats.hpp"

#include "Core/Text/NumberFormat.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unordered_set>

namespace orlune {
namespace {

// One decimal place as printf's "%.1f" writes it, but never with the locale's decimal comma.
std::string oneDecimal(double v) {
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, std::chars_format::fixed, 1);
    return std::string(buffer.data(), result.ptr);
}

} // namespace

DailyStats DailyStats::compute(const std::vector<Dictation>& dictations, Date day,
                               const CalendarDay& calendar) {
    const std::int64_t today = calendar.dayNumber(day);
    std::unordered_set<std::int64_t> activeDays;
    std::int64_t words = 0;
    double spokenSeconds = 0.0;
    for (const auto& dictation : dictations) {
        const std::int64_t dayNumber = calendar.dayNumber(dictation.createdAt);
        activeDays.insert(dayNumber);
        if (dayNumber == today) {
            words += dictation.wordCount();
            spokenSeconds += dictation.duration.toSeconds();
        }
    }

    DailyStats stats;
    stats.wordsToday = words;
    // Rounded first, then floored at zero.
    const double saved =
        std::round(static_cast<double>(words) / typingWordsPerMinute * 60.0 - spokenSeconds);
    stats.secondsSavedToday = saved > 0.0 ? static_cast<std::int64_t>(saved) : 0;

    // Local day numbers step by one across a daylight-saving change, so the walk back counts
    // calendar days, not 86,400-second spans.
    for (std::int64_t cursor = today; activeDays.contains(cursor); --cursor) {
        ++stats.streakDays;
    }
    return stats;
}

std::string DailyStats::savedTimeText() const {
    if (secondsSavedToday < 60) {
        return text::formatInteger(secondsSavedToday) + "s";
    }
    const double minutes = static_cast<double>(secondsSavedToday) / 60.0;
    if (minutes < 60.0) {
        return oneDecimal(minutes) + " min";
    }
    return oneDecimal(static_cast<double>(secondsSavedToday) / 3600.0) + " hr";
}

DataSyncStatus DataSyncStatus::make(bool cloudSync) {
    return DataSyncStatus{"Data storage", cloudSync ? "Synced via the cloud" : "This device only"};
}

} // namespace orlune
