#pragma once

#include <cmath>

namespace orlune {

// Clamps to 0...1 the way the recording visuals need it: at or below 0 gives 0, above 1 gives
// 1, and a value that is not a number gives 0, so a NaN level draws as silence instead of
// spreading through every later frame.
constexpr double clampedToUnit(double value) {
    if (std::isnan(value) || value <= 0) {
        return 0;
    }
    return value > 1 ? 1 : value;
}

} // namespace orlune
