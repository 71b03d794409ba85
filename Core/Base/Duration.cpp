#include "Core/Base/Duration.hpp"

#include <cmath>

namespace orlune {

Duration Duration::fromSeconds(double s) {
    if (!std::isfinite(s)) {
        return Duration();
    }
    // 2^126 attoseconds is about 8.5e19 s; clamp well inside the 128-bit range.
    constexpr double kMaxSeconds = 8.0e19;
    if (s >= kMaxSeconds) {
        s = kMaxSeconds;
    } else if (s <= -kMaxSeconds) {
        s = -kMaxSeconds;
    }
    const double whole = std::trunc(s);
    const double frac = s - whole;
    return Duration(static_cast<Attoseconds>(whole) * kAttosecondsPerSecond +
                    static_cast<Attoseconds>(std::llround(frac * 1e18)));
}

} // namespace orlune
