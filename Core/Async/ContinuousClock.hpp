#pragma once

#include <chrono>

namespace orlune {

// The continuous clock: CLOCK_BOOTTIME, which keeps counting while the machine is suspended.
// Every executor's now() is a time point of this clock (ManualExecutor's is virtual).
struct ContinuousClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock>;
    static constexpr bool is_steady = true;

    // Thread-safe; never fails on Linux.
    static time_point now() noexcept;
};

} // namespace orlune
