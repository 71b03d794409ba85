#pragma once

#include <span>
#include <vector>

namespace orlune {

// Bar heights of the recording waveform from a level history or from a running phase. Pure
// arithmetic without widgets: any thread, no state. Each result is built in one pass with its
// capacity reserved; the `into` forms reuse the caller's buffer (cleared first), so a view that
// keeps its buffers allocates nothing per frame.
struct WaveformBars {
    WaveformBars() = delete;

    // One demonstration cycle, in seconds.
    static constexpr double demoCycle = 1.1;
    // The phase the still demonstration shows under reduce motion.
    static constexpr double stillPhase = 0.4;

    // A centre-weighted shape: the outermost bars weigh 0.25, the middle bar (or the two middle
    // bars) the most, at most 1; a single bar weighs 1. Empty below one bar.
    static std::vector<double> profile(int count);
    static void profile(int count, std::vector<double>& into);

    // A crest that travels toward higher bar indices as `phase` (in cycles) grows; heights run
    // from `minimum` to `maximum`. Empty below one bar; a phase that is not finite counts as 0.
    static std::vector<double> demoHeights(int count, double phase, double minimum, double maximum);
    static void demoHeights(int count, double phase, double minimum, double maximum,
                            std::vector<double>& into);

    // The history resampled onto the bars, oldest level on the first bar and newest on the
    // last; levels are clamped to 0...1 (NaN as 0). An empty history gives every bar the
    // minimum. Empty below one bar.
    static std::vector<double> heights(std::span<const float> levels, int count, double minimum,
                                       double maximum);
    static void heights(std::span<const float> levels, int count, double minimum, double maximum,
                        std::vector<double>& into);

    // The demonstration phase at `seconds` on any clock: one cycle every demoCycle seconds,
    // without a seam.
    static double demoPhase(double seconds);
};

} // namespace orlune
