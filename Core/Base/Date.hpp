#pragma once

#include <compare>
#include <functional>

namespace orlune {

// An absolute point in time: seconds since 2001-01-01 00:00:00 UTC as a double, so that stored
// values round-trip exactly. Calendar questions go through ICU (Core/Time/CalendarDay.hpp).
class Date {
public:
    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double kReferenceDateSince1970 = 978307200.0;

    constexpr Date() = default;
    static constexpr Date fromSecondsSinceReferenceDate(double s) { return Date(s); }
    static constexpr Date fromSecondsSince1970(double s) {
        return Date(s - kReferenceDateSince1970);
    }
    // The wall clock (CLOCK_REALTIME).
    static Date now();

    constexpr double secondsSinceReferenceDate() const { return seconds_; }
    constexpr double secondsSince1970() const { return seconds_ + kReferenceDateSince1970; }
    // ICU's UDate: milliseconds since 1970.
    constexpr double icuMilliseconds() const { return secondsSince1970() * 1000.0; }

    constexpr Date adding(double seconds) const { return Date(seconds_ + seconds); }
    constexpr double secondsSince(Date other) const { return seconds_ - other.seconds_; }

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double s)
        : seconds_(s) {}
    double seconds_ = 0.0;
};

} // namespace orlune

template <>
struct std::hash<orlune::Date> {
    std::size_t operator()(const orlune::Date& d) const noexcept {
        return std::hash<double>{}(d.secondsSinceReferenceDate());
    }
};
