#include "OrluneUI/Content/Audio/AudioTime.hpp"

#include "Core/Text/NumberFormat.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orlune {
namespace {

// About 31,000 years: far beyond any recording, and safely inside a 64-bit integer.
constexpr double kLongestSeconds = 1e12;

std::string twoDigits(std::int64_t value) {
    std::string text = text::formatInteger(value);
    return value < 10 ? "0" + text : text;
}

} // namespace

double AudioTime::finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

std::string AudioTime::format(double seconds) {
    const double clamped = std::clamp(finite(seconds), 0.0, kLongestSeconds);
    // std::round rounds halves away from zero.
    const auto whole = static_cast<std::int64_t>(std::round(clamped));
    const std::int64_t hours = whole / 3600;
    const std::int64_t minutes = (whole % 3600) / 60;
    const std::int64_t rest = whole % 60;
    if (whole < 3600) {
        return text::formatInteger(minutes) + ":" + twoDigits(rest);
    }
    return text::formatInteger(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(rest);
}

double AudioTime::progress(double currentTime, double duration) {
    const double d = finite(duration);
    if (d <= 0) {
        return 0;
    }
    return std::clamp(finite(currentTime) / d, 0.0, 1.0);
}

double AudioTime::seconds(double atProgress, double duration) {
    return std::max(finite(duration), 0.0) * std::clamp(finite(atProgress), 0.0, 1.0);
}

} // namespace orlune
