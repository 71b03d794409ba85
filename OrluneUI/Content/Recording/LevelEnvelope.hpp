#pragma once

#include <span>

namespace orlune {

// Smooths a jumpy input level: follows a target with the `attack` time constant while rising and
// the `release` one while falling or holding. A plain value its owner changes in place (the HUD,
// on the main thread); no clocks, no allocation.
struct LevelEnvelope {
    // The smoothed level; update keeps it within 0...1.
    double value = 0;
    // Time constants in seconds; 0 jumps to the target in one step.
    double attack = 0;
    double release = 0;

    // Moves `value` toward `target` (clamped to 0...1) for `elapsed` seconds and returns it. An
    // elapsed time that is not above 0 (NaN included) changes nothing. A NaN target is a missing
    // sample and changes nothing either; a value that is not a number starts again from 0, so
    // the envelope never stays at NaN.
    double update(double target, double elapsed);

    // The square root of the largest level clamped to 0...1 (a peak of 0.25 gives 0.5); 0 for
    // an empty list. NaN levels are skipped.
    static double peakLevel(std::span<const float> levels);

    bool operator==(const LevelEnvelope&) const = default;
};

} // namespace orlune
