#include "Core/Formatting/OrluneDateFormat.hpp"

#include "Core/Text/Utf16.hpp"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace orlune {

namespace {

icu::Locale localeFor(std::string_view localeID) {
    return icu::Locale::createCanonical(std::string(localeID).c_str());
}

void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
    }
}

std::string formatIn(icu::DateFormat& format, Date date, const CalendarDay& calendar) {
    format.adoptTimeZone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZoneId())));
    icu::UnicodeString out;
    format.format(date.icuMilliseconds(), out);
    return text::toUtf8(out);
}

} // namespace

std::string OrluneDateFormat::timeLabel(Date date, const CalendarDay& calendar,
                                        std::string_view localeID) {
    // Made once per thread and locale: making an ICU format costs far more than using it, and
    // a list formats a date for every card it shows.
    thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>, std::less<>> formats;
    auto found = formats.find(localeID);
    if (found == formats.end()) {
        std::unique_ptr<icu::DateFormat> made(
            icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, localeFor(localeID)));
        if (!made) {
            throw std::runtime_error("time format unavailable");
        }
        found = formats.emplace(std::string(localeID), std::move(made)).first;
    }
    return formatIn(*found->second, date, calendar);
}

std::string OrluneDateFormat::dayLabel(Date date, Date now, const CalendarDay& calendar,
                                       std::string_view localeID) {
    const bool otherYear = calendar.components(date).year != calendar.components(now).year;
    // One format per thread, locale and form (with or without the year), made on first use.
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> formats;
    std::string key = std::string(localeID) + (otherYear ? "|yMMMd" : "|MMMd");
    auto found = formats.find(key);
    if (found == formats.end()) {
        const auto locale = localeFor(localeID);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        check(status, "date pattern generator");
        const auto pattern = generator->getBestPattern(
            otherYear ? UNICODE_STRING_SIMPLE("yMMMd") : UNICODE_STRING_SIMPLE("MMMd"), status);
        check(status, "date pattern");
        auto made = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        check(status, "date format");
        found = formats.emplace(std::move(key), std::move(made)).first;
    }
    return formatIn(*found->second, date, calendar);
}

std::string OrluneDateFormat::absolute(Date date, Date now, const CalendarDay& calendar,
                                       std::string_view localeID) {
    const auto time = timeLabel(date, calendar, localeID);
    if (calendar.isSameDay(date, now)) {
        return "Today " + time;
    }
    if (calendar.isSameDay(date, calendar.addingDays(now, -1))) {
        return "Yesterday " + time;
    }
    return dayLabel(date, now, calendar, localeID) + ", " + time;
}

std::string OrluneDateFormat::absolute(Date date, Date now) {
    return absolute(date, now, CalendarDay::systemZone(), icu::Locale::getDefault().getName());
}

} // namespace orlune
