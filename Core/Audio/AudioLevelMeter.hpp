#pragma once

#include <cstdint>
#include <span>

namespace orlune {

// Root-mean-square level of single-precision samples, as a linear amplitude in 0...1. Pure;
// allocates nothing, so it is safe on the audio thread.
class AudioLevelMeter {
public:
    AudioLevelMeter() = delete;

    // Level of every sample; 0 for no samples, 0 when the mean is not a number, capped at 1.
    static float rms(std::span<const float> samples);

    // Level of at most `count` samples of `sequence`; 0 when `count` < 1 or nothing was read.
    // When the sequence is shorter than `count`, the mean is over the samples actually read.
    static float rms(std::span<const float> sequence, std::int64_t count);
};

} // namespace orlune
