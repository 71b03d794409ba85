// The recording visuals' arithmetic: sample points, envelope steps and bar heights, by tables.

#include "OrluneUI/Content/Recording/FlowingWaveformGeometry.hpp"
#include "OrluneUI/Content/Recording/LevelEnvelope.hpp"
#include "OrluneUI/Content/Recording/WaveformBars.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orlune {
namespace {

using Point = FlowingWaveformGeometry::Point;
using Wave = FlowingWaveformGeometry::Wave;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// The size check returns from this helper when the counts differ, so the loop never reads past the
// end of actual. The calling test still goes on to its next case.
void expectPoints(const std::vector<Point>& actual, const std::vector<Point>& expected,
                  const std::string& name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << name << " x[" << i << "]";
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << name << " y[" << i << "]";
    }
}

// The caller picks the tolerance to suit its table: 1e-12 for exact fractions, 0.005 for heights
// written with two decimals.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance, const std::string& name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << name << " [" << i << "]";
    }
}

TEST(FlowingWaveformGeometry, SamplePointsByTable) {
    struct Case {
        std::string name;
        // Fewer than two points cannot span the width, so counts below 2 still give both ends.
        int count;
        Wave wave;
        double level;
        std::vector<Point> expected;
    };
    // A wave is its amplitude, its cycles across the width and its phase in radians. The box is
    // 100 by 40, so the centre is y = 20 and the largest lift is 20. Halfway along, 0.5 cycles
    // have made a quarter turn: the sine is 1 and y is 20 - 20 = 0. Half the level gives 10, and a
    // phase of pi turns the sine to -1 and y to 40.
    const Wave full{1, 0.5, 0};
    const std::vector<Case> cases{
        {"the worked example", 3, full, 1, {{0, 20}, {50, 0}, {100, 20}}},
        {"count 0 still gives both ends", 0, full, 1, {{0, 20}, {100, 20}}},
        {"count 1 likewise", 1, full, 1, {{0, 20}, {100, 20}}},
        {"a negative count likewise", -4, full, 1, {{0, 20}, {100, 20}}},
        {"level 0 is flat", 3, full, 0, {{0, 20}, {50, 20}, {100, 20}}},
        {"amplitude 0 is flat", 3, {0, 0.5, 0}, 1, {{0, 20}, {50, 20}, {100, 20}}},
        {"a negative amplitude is flat", 3, {-1, 0.5, 0}, 1, {{0, 20}, {50, 20}, {100, 20}}},
        {"amplitude 2 draws like 1", 3, {2, 0.5, 0}, 1, {{0, 20}, {50, 0}, {100, 20}}},
        {"level 1.5 draws like 1", 3, full, 1.5, {{0, 20}, {50, 0}, {100, 20}}},
        {"half the level, half the lift", 3, full, 0.5, {{0, 20}, {50, 10}, {100, 20}}},
        {"a negative sine drops below the centre",
         3,
         {1, 0.5, std::acos(-1.0)},
         1,
         {{0, 20}, {50, 40}, {100, 20}}},
        {"a NaN level is flat", 3, full, kNaN, {{0, 20}, {50, 20}, {100, 20}}},
    };
    for (const Case& c : cases) {
        expectPoints(FlowingWaveformGeometry::points(c.count, c.wave, c.level, 100, 40), c.expected,
                     c.name);
    }
}

TEST(FlowingWaveformGeometry, TapersToTheEndsAndIsTallestInTheMiddle) {
    const auto points = FlowingWaveformGeometry::points(64, {1, 0.5, 0}, 1, 200, 40);
    ASSERT_EQ(points.size(), 64u);
    EXPECT_DOUBLE_EQ(points.front().x, 0);
    EXPECT_DOUBLE_EQ(points.back().x, 200);
    EXPECT_NEAR(points.front().y, 20, 1e-12);
    EXPECT_NEAR(points.back().y, 20, 1e-12);
    // Lift above the centre grows toward the middle and falls after it.
    for (std::size_t i = 1; i < 32; ++i) {
        // y counts downward, so a growing lift is a falling y. The small margin forgives rounding.
        EXPECT_LE(points[i].y, points[i - 1].y + 1e-12) << i;
    }
    // With 64 points the middle lies between 31 and 32, so this loop starts with the pair 32 and
    // 33, and the step across the middle is in neither loop.
    for (std::size_t i = 33; i < 64; ++i) {
        EXPECT_GE(points[i].y, points[i - 1].y - 1e-12) << i;
    }
}

TEST(FlowingWaveformGeometry, TheBufferFormReusesItsStorage) {
    std::vector<Point> buffer;
    FlowingWaveformGeometry::points(64, {1, 2, 0}, 0.5, 90, 34, buffer);
    // The address stays the same only if the next call writes into the capacity already there.
    // Phase and level change as they would between two frames; the count stays at 64.
    const Point* storage = buffer.data();
    FlowingWaveformGeometry::points(64, {1, 2, 0.3}, 0.7, 90, 34, buffer);
    EXPECT_EQ(buffer.data(), storage) << "a frame of the same size allocates nothing";
    // Comparing with the form that returns a new vector shows that no point of the earlier frame
    // is left in the buffer.
    EXPECT_EQ(buffer, FlowingWaveformGeometry::points(64, {1, 2, 0.3}, 0.7, 90, 34));
}

TEST(LevelEnvelope, UpdateStepsByTable) {
    struct Case {
        std::string name;
        // The values are the current level, the attack and the release, the last two as time
        // constants in seconds.
        LevelEnvelope before;
        double target;
        double elapsed;
        double expected;
    };
    // A step covers 1 - exp(-elapsed / time constant) of the distance to the target. When elapsed
    // equals the attack of 0.05 that is about 0.632, so from 0 toward 0.8 the value reaches about
    // 0.506.
    const double rise = 0.8 * (1 - std::exp(-1.0));
    // Falling takes the release instead: from 0.5 toward a target clamped to 0, 0.3 s leaves 0.5 /
    // e, about 0.184. Targets are limited to 0 to 1 before the step, and a step without positive
    // time leaves the value as it was.
    const std::vector<Case> cases{
        {"the worked attack", {0, 0.05, 0.3}, 0.8, 0.05, rise},
        {"a target above 1 is 1", {0, 0.05, 0.3}, 1.7, 0.05, 1 - std::exp(-1.0)},
        {"a negative target is 0", {0.5, 0.05, 0.3}, -2, 0.3, 0.5 * std::exp(-1.0)},
        {"falling uses release", {1, 0.05, 0.3}, 0, 0.3, std::exp(-1.0)},
        {"holding uses release and stays", {0.4, 0.0, 0.3}, 0.4, 0.3, 0.4},
        {"elapsed 0 changes nothing", {0.25, 0.05, 0.3}, 1, 0, 0.25},
        {"negative elapsed changes nothing", {0.25, 0.05, 0.3}, 1, -1, 0.25},
        {"NaN elapsed changes nothing", {0.25, 0.05, 0.3}, 1, kNaN, 0.25},
        {"a time constant of 0 jumps", {0.1, 0, 0}, 0.9, 0.01, 0.9},
        {"infinite elapsed reaches the target", {0.1, 0.05, 0.3}, 0.6, kInf, 0.6},
        {"a NaN target is a missing sample", {0.3, 0.05, 0.3}, kNaN, 0.05, 0.3},
        {"an infinite target is 1", {0, 0, 0}, kInf, 0.05, 1},
        {"a NaN value starts again from 0", {kNaN, 0.05, 0.3}, 0.8, 0.05, rise},
        {"a NaN time constant jumps instead of spreading NaN", {0.2, kNaN, kNaN}, 0.7, 0.05, 0.7},
    };
    for (const Case& c : cases) {
        LevelEnvelope envelope = c.before;
        const double returned = envelope.update(c.target, c.elapsed);
        EXPECT_NEAR(returned, c.expected, 1e-12) << c.name;
        EXPECT_EQ(returned, envelope.value) << c.name << ": the value is stored";
        // A stored NaN would spread to later steps, because arithmetic on NaN gives NaN again.
        EXPECT_FALSE(std::isnan(envelope.value)) << c.name;
    }
}

TEST(LevelEnvelope, ANaNSampleInAStreamLeavesNoTrace) {
    LevelEnvelope withGap{0, 0.05, 0.3};
    LevelEnvelope without{0, 0.05, 0.3};
    const std::vector<double> stream{0.2, 0.9, kNaN, 0.4, kNaN, 0.1};
    for (const double level : stream) {
        withGap.update(level, 1.0 / 60);
        // Only withGap sees the NaN samples. The final comparison is exact, so such a sample must
        // neither move the value nor let its 1/60 s count toward the next step.
        if (!std::isnan(level)) {
            without.update(level, 1.0 / 60);
        }
    }
    EXPECT_EQ(withGap, without);
}

TEST(LevelEnvelope, PeakLevelByTable) {
    struct Case {
        std::string name;
        std::vector<float> levels;
        double expected;
    };
    // The root is taken of the largest sample, not of an average: a peak of 0.25 gives 0.5, which
    // lifts quiet levels. The result stays within 0 to 1 whatever the samples are.
    const std::vector<Case> cases{
        {"empty", {}, 0},
        {"the square root of the peak", {0.25F, 0.04F}, 0.5},
        {"above 1 is 1", {2}, 1},
        {"below 0 is 0", {-1}, 0},
        {"NaN is skipped", {kNaNf, 0.25F, kNaNf}, 0.5},
        {"only NaN is silence", {kNaNf}, 0},
        {"infinity is 1", {std::numeric_limits<float>::infinity()}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(LevelEnvelope::peakLevel(c.levels), c.expected, 1e-7) << c.name;
    }
}

TEST(WaveformBars, ProfileByTable) {
    // Weights fall in a straight line from 1 at the centre to 0.25 at the ends. For 5 bars the
    // centre is 2, so bar 1 is half way out: 1 - 0.75 / 2 = 0.625. An even count has no bar at the
    // centre, so 4 bars reach only 0.75. A single bar has no distance to divide by and gets 1.
    const std::vector<std::pair<int, std::vector<double>>> cases{
        {-3, {}},
        {0, {}},
        {1, {1}},
        {2, {0.25, 0.25}},
        {3, {0.25, 1, 0.25}},
        {5, {0.25, 0.625, 1, 0.625, 0.25}},
        {4, {0.25, 0.75, 0.75, 0.25}},
    };
    for (const auto& [count, expected] : cases) {
        expectNear(WaveformBars::profile(count), expected, 1e-12, std::to_string(count));
    }
}

// Bar i of n shows the level at i * (m - 1) / (n - 1) for m levels, rounded to the nearest index.
// Two levels on three bars give 0, 0.5 and 1, so indices 0, 1 and 1. Five levels on two bars give
// 0 and 4, skipping those between. A single bar would divide by zero and takes the first level.
TEST(WaveformBars, HeightsResampleTheHistoryByTable) {
    struct Case {
        std::string name;
        std::vector<float> levels;
        int count;
        std::vector<double> expected;
    };
    // Minimum 6, maximum 34: a level l is 6 + 28 l.
    const std::vector<Case> cases{
        {"no bars", {0.5F}, 0, {}},
        {"negative bars", {0.5F}, -1, {}},
        {"an empty history is the floor", {}, 3, {6, 6, 6}},
        {"[1] fills every bar", {1}, 4, {34, 34, 34, 34}},
        {"[0, 1] onto 3: index 0.5 rounds up", {0, 1}, 3, {6, 34, 34}},
        {"oldest first, newest last", {0, 0.5F, 1}, 3, {6, 20, 34}},
        {"fewer bars skip levels", {0, 0.25F, 0.5F, 0.75F, 1}, 2, {6, 34}},
        {"one bar shows the first level", {0.5F, 1}, 1, {20}},
        {"out of range clamps", {-3, 7}, 2, {6, 34}},
        {"NaN is silence", {kNaNf, 1}, 2, {6, 34}},
    };
    for (const Case& c : cases) {
        expectNear(WaveformBars::heights(c.levels, c.count, 6, 34), c.expected, 1e-9, c.name);
    }
}

TEST(WaveformBars, DemoHeightsByTable) {
    struct Case {
        std::string name;
        int count;
        double phase;
        std::vector<double> expected;
    };
    // The rows follow 6 + 28 * profile * (0.775 + 0.225 * cos(0.9 i - 2 pi phase)). For bar 4 of 9
    // at phase 0.4 the profile is 1 and the cosine about 0.465, so the height is 6 + 28 * 0.8796 =
    // 30.63.
    const std::vector<Case> cases{
        {"no bars", 0, 0.4, {}},
        {"one bar at phase 0 is the maximum", 1, 0, {34}},
        {"the still row of the hud preset",
         9,
         0.4,
         {10.15, 15.38, 22.54, 28.66, 30.63, 21.56, 15.75, 13.29, 11.38}},
        {"a whole cycle later it is the same",
         9,
         1.4,
         {10.15, 15.38, 22.54, 28.66, 30.63, 21.56, 15.75, 13.29, 11.38}},
        {"a phase that is not finite counts as 0", 1, kNaN, {34}},
    };
    for (const Case& c : cases) {
        expectNear(WaveformBars::demoHeights(c.count, c.phase, 6, 34), c.expected, 0.005, c.name);
    }
}

TEST(WaveformBars, TheCrestTravelsTowardHigherBars) {
    // The tallest bar of an unweighted row (bar count 1 each) is where the cosine peaks:
    // 0.9 i = 2 pi phase, so the crest's index grows with the phase.
    auto crest = [](double phase) {
        // A range of 0 to 1 leaves the bare weighted values, and dividing by the profile takes out
        // the weight that favours the middle. The profile is never below 0.25, so the division is
        // sound.
        const auto h = WaveformBars::demoHeights(23, phase, 0, 1);
        const auto profile = WaveformBars::profile(23);
        std::size_t best = 0;
        for (std::size_t i = 0; i < h.size(); ++i) {
            if (h[i] / profile[i] > h[best] / profile[best]) {
                best = i;
            }
        }
        return best;
    };
    EXPECT_LT(crest(0.1), crest(0.3));
    EXPECT_LT(crest(0.3), crest(0.6));
}

TEST(WaveformBars, DemoPhaseRepeatsEveryCycle) {
    // A cycle lasts 1.1 s, so 0.44 s is phase 0.4. Time before the origin wraps upward: -0.66 /
    // 1.1 = -0.6, which is 0.4 past the cycle start at -1. Times that are not finite give 0.
    const std::vector<std::pair<double, double>> cases{{0, 0},       {0.44, 0.4}, {1.1 + 0.44, 0.4},
                                                       {-0.66, 0.4}, {kNaN, 0},   {kInf, 0}};
    for (const auto& [seconds, phase] : cases) {
        EXPECT_NEAR(WaveformBars::demoPhase(seconds), phase, 1e-9) << seconds;
    }
    // Near 1.1e9 neighbouring doubles are about 2.4e-7 apart, so the fraction cannot be as exact
    // as in the table and the tolerance is wider.
    EXPECT_NEAR(WaveformBars::demoPhase(1e9 * 1.1 + 0.44), 0.4, 1e-5) << "far from the origin";
}

TEST(WaveformBars, TheBufferFormsReuseTheirStorage) {
    std::vector<double> buffer;
    const std::vector<float> levels{0.1F, 0.5F, 0.9F};
    WaveformBars::heights(levels, 9, 6, 34, buffer);
    const double* storage = buffer.data();
    WaveformBars::demoHeights(9, 0.7, 6, 34, buffer);
    // An empty history still writes nine floor heights, so the size does not change and the
    // storage need not either.
    WaveformBars::heights({}, 9, 6, 34, buffer);
    WaveformBars::profile(9, buffer);
    EXPECT_EQ(buffer.data(), storage);
    // The last call must overwrite the heights left by the ones before it; comparing with a fresh
    // profile would show any that remained.
    EXPECT_EQ(buffer, WaveformBars::profile(9));
}

} // namespace
} // namespace orlune
