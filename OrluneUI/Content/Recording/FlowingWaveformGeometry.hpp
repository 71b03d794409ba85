#pragma once

#include <vector>

namespace orlune {

// One smooth, tapered sine wave sampled across a drawing area, for the HUD's level waveform.
// Pure arithmetic without widgets: any thread, no state; the result is built in one pass with
// its capacity reserved up front, and the `into` form reuses the caller's buffer so a frame
// allocates nothing once the buffer has grown.
struct FlowingWaveformGeometry {
    FlowingWaveformGeometry() = delete;

    struct Wave {
        // Height as a fraction of half the drawing height; used clamped to 0...1.
        double amplitude = 0;
        // Sine periods across the full width.
        double frequency = 0;
        // Radians at the left edge; callers advance it so that the wave travels.
        double phase = 0;
        bool operator==(const Wave&) const = default;
    };

    // In the drawing's coordinates: origin top left, y growing downward.
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };

    // `count` points from x = 0 to x = width (at least two), both ends on the centre line, the
    // wave tallest in the middle; a positive sine lifts a point above the centre line. `level`
    // scales the wave and is clamped to 0...1 (a NaN level draws a flat line).
    static std::vector<Point> points(int count, const Wave& wave, double level, double width,
                                     double height);
    // The same into `into`, which is cleared first.
    static void points(int count, const Wave& wave, double level, double width, double height,
                       std::vector<Point>& into);
};

} // namespace orlune
