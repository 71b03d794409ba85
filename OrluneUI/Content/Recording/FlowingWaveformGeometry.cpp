#include "OrluneUI/Content/Recording/FlowingWaveformGeometry.hpp"

#include "OrluneUI/Content/Recording/UnitInterval.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orlune {

std::vector<FlowingWaveformGeometry::Point>
FlowingWaveformGeometry::points(int count, const Wave& wave, double level, double width,
                                double height) {
    std::vector<Point> out;
    points(count, wave, level, width, height, out);
    return out;
}

void FlowingWaveformGeometry::points(int count, const Wave& wave, double level, double width,
                                     double height, std::vector<Point>& into) {
    const int n = std::max(count, 2);
    const double mid = height * 0.5;
    double waveHeight = 0;
    if (wave.amplitude > 1) {
        waveHeight = mid;
    } else if (wave.amplitude > 0) {
        waveHeight = wave.amplitude * mid;
    }
    const double amp = clampedToUnit(level) * waveHeight;
    constexpr double twoPi = 2 * std::numbers::pi;
    into.clear();
    into.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n - 1);
        const double taper = std::max(0.0, 0.5 - 0.5 * std::cos(twoPi * t));
        const double w = std::pow(taper, 1.5);
        const double s = std::sin(wave.phase + wave.frequency * twoPi * t);
        into.push_back({width * t, mid - amp * w * s});
    }
}

} // namespace orlune
