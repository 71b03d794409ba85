#include "OrluneUI/Content/Recording/LevelEnvelope.hpp"

#include "OrluneUI/Content/Recording/UnitInterval.hpp"

#include <cmath>

namespace orlune {

double LevelEnvelope::update(double target, double elapsed) {
    if (!(elapsed > 0) || std::isnan(target)) {
        return value;
    }
    const double current = std::isnan(value) ? 0.0 : value;
    const double goal = clampedToUnit(target);
    const double tau = current < goal ? attack : release;
    double next = current + (goal - current) * (1 - std::exp(-elapsed / tau));
    // A time constant that is not a number would carry NaN into the value; treat it like 0.
    if (std::isnan(next)) {
        next = goal;
    }
    value = clampedToUnit(next);
    return value;
}

double LevelEnvelope::peakLevel(std::span<const float> levels) {
    float peak = 0;
    bool any = false;
    for (const float level : levels) {
        if (std::isnan(level)) {
            continue;
        }
        if (!any || level > peak) {
            peak = level;
            any = true;
        }
    }
    if (!any) {
        return 0;
    }
    const float clamped = peak <= 0.0F ? 0.0F : (peak > 1.0F ? 1.0F : peak);
    return std::sqrt(static_cast<double>(clamped));
}

} // namespace orlune
