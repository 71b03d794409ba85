#include "OrluneUI/Content/Recording/WaveformBars.hpp"

#include "OrluneUI/Content/Recording/UnitInterval.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orlune {

std::vector<double> WaveformBars::profile(int count) {
    std::vector<double> out;
    profile(count, out);
    return out;
}

void WaveformBars::profile(int count, std::vector<double>& into) {
    into.clear();
    if (count < 1) {
        return;
    }
    into.reserve(static_cast<std::size_t>(count));
    const double c = (count - 1) * 0.5;
    for (int i = 0; i < count; ++i) {
        const double d = c == 0 ? 0.0 : std::abs(i - c) / c;
        into.push_back((1 - d) * 0.75 + 0.25);
    }
}

std::vector<double> WaveformBars::demoHeights(int count, double phase, double minimum,
                                              double maximum) {
    std::vector<double> out;
    demoHeights(count, phase, minimum, maximum, out);
    return out;
}

void WaveformBars::demoHeights(int count, double phase, double minimum, double maximum,
                               std::vector<double>& into) {
    into.clear();
    if (count < 1) {
        return;
    }
    into.reserve(static_cast<std::size_t>(count));
    const double p = std::isfinite(phase) ? phase : 0.0;
    const double c = (count - 1) * 0.5;
    for (int i = 0; i < count; ++i) {
        // The profile's weight, inline: a frame must not build a second list.
        const double d = c == 0 ? 0.0 : std::abs(i - c) / c;
        const double weight = (1 - d) * 0.75 + 0.25;
        const double wave = 0.5 + 0.5 * std::cos(0.9 * i - 2 * std::numbers::pi * p);
        const double v = clampedToUnit(weight * (0.55 + 0.45 * wave));
        into.push_back(minimum + (maximum - minimum) * v);
    }
}

std::vector<double> WaveformBars::heights(std::span<const float> levels, int count, double minimum,
                                          double maximum) {
    std::vector<double> out;
    heights(levels, count, minimum, maximum, out);
    return out;
}

void WaveformBars::heights(std::span<const float> levels, int count, double minimum, double maximum,
                           std::vector<double>& into) {
    into.clear();
    if (count < 1) {
        return;
    }
    const auto n = static_cast<std::size_t>(count);
    if (levels.empty()) {
        into.assign(n, minimum);
        return;
    }
    into.reserve(n);
    const double last = static_cast<double>(levels.size() - 1);
    const double span = static_cast<double>(std::max(count, 2) - 1);
    for (int i = 0; i < count; ++i) {
        // std::round rounds halves away from zero.
        const auto index = static_cast<std::size_t>(std::round(i / span * last));
        const double level = clampedToUnit(levels[std::min(index, levels.size() - 1)]);
        into.push_back(minimum + (maximum - minimum) * level);
    }
}

double WaveformBars::demoPhase(double seconds) {
    if (!std::isfinite(seconds)) {
        return 0;
    }
    const double r = std::fmod(seconds, demoCycle);
    return (r < 0 ? r + demoCycle : r) / demoCycle;
}

} // namespace orlune
