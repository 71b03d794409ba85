#include "Core/Time/CalendarDay.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <stdexcept>

namespace orlune {

namespace {

// Julian day number of 2001-01-01, where day numbers start.
constexpr std::int64_t kReferenceJulianDay = 2451911;

std::unique_ptr<const icu::Calendar> gregorianIn(icu::TimeZone* adoptedZone) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(adoptedZone, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("calendar: ") + u_errorName(status));
    }
    return calendar;
}

int field(const icu::Calendar& calendar, UCalendarDateFields f) {
    UErrorCode status = U_ZERO_ERROR;
    const int value = calendar.get(f, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("calendar field: ") + u_errorName(status));
    }
    return value;
}

Date timeOf(const icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate ms = calendar.getTime(status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("calendar time: ") + u_errorName(status));
    }
    return Date::fromSecondsSince1970(ms / 1000.0);
}

} // namespace

CalendarDay::CalendarDay(std::string_view timeZoneId) {
    const auto id = icu::UnicodeString::fromUTF8(
        icu::StringPiece(timeZoneId.data(), static_cast<int32_t>(timeZoneId.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    icu::UnicodeString resolved;
    // ICU answers an unknown id with the "Etc/Unknown" zone, which behaves like UTC.
    if (!zone || zone->getID(resolved) == UNICODE_STRING_SIMPLE("Etc/Unknown")) {
        throw std::invalid_argument("unknown time zone: " + std::string(timeZoneId));
    }
    prototype_ = gregorianIn(zone.release());
}

CalendarDay CalendarDay::systemZone() {
    return CalendarDay(gregorianIn(icu::TimeZone::createDefault()));
}

CalendarDay::CalendarDay(std::unique_ptr<const icu::Calendar> prototype)
    : prototype_(std::move(prototype)) {}

CalendarDay::~CalendarDay() = default;

CalendarDay::CalendarDay(const CalendarDay& other)
    : prototype_(other.prototype_->clone()) {}

CalendarDay& CalendarDay::operator=(const CalendarDay& other) {
    if (this != &other) {
        prototype_.reset(other.prototype_->clone());
    }
    return *this;
}

CalendarDay::CalendarDay(CalendarDay&&) noexcept = default;
CalendarDay& CalendarDay::operator=(CalendarDay&&) noexcept = default;

std::string CalendarDay::timeZoneId() const {
    icu::UnicodeString id;
    prototype_->getTimeZone().getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

std::unique_ptr<icu::Calendar> CalendarDay::calendarAt(Date date) const {
    std::unique_ptr<icu::Calendar> calendar(prototype_->clone());
    if (!calendar) {
        throw std::runtime_error("calendar: out of memory");
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(date.icuMilliseconds(), status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("calendar time: ") + u_errorName(status));
    }
    return calendar;
}

Date CalendarDay::startOfDay(Date date) const {
    const auto calendar = calendarAt(date);
    // A midnight that a daylight-saving change skips: the day starts at the change.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    return timeOf(*calendar);
}

std::int64_t CalendarDay::dayNumber(Date date) const {
    return field(*calendarAt(date), UCAL_JULIAN_DAY) - kReferenceJulianDay;
}

bool CalendarDay::isSameDay(Date a, Date b) const {
    return dayNumber(a) == dayNumber(b);
}

CalendarComponents CalendarDay::components(Date date) const {
    const auto calendar = calendarAt(date);
    return {field(*calendar, UCAL_EXTENDED_YEAR), field(*calendar, UCAL_MONTH) + 1,
            field(*calendar, UCAL_DATE),          field(*calendar, UCAL_HOUR_OF_DAY),
            field(*calendar, UCAL_MINUTE),        field(*calendar, UCAL_SECOND)};
}

Date CalendarDay::date(const CalendarComponents& fields) const {
    std::unique_ptr<icu::Calendar> calendar(prototype_->clone());
    if (!calendar) {
        throw std::runtime_error("calendar: out of memory");
    }
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, fields.year);
    calendar->set(UCAL_MONTH, fields.month - 1);
    calendar->set(UCAL_DATE, fields.day);
    calendar->set(UCAL_HOUR_OF_DAY, fields.hour);
    calendar->set(UCAL_MINUTE, fields.minute);
    calendar->set(UCAL_SECOND, fields.second);
    return timeOf(*calendar);
}

Date CalendarDay::addingDays(Date date, int days) const {
    const auto calendar = calendarAt(date);
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(UCAL_DATE, days, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("calendar add: ") + u_errorName(status));
    }
    return timeOf(*calendar);
}

} // namespace orlune
