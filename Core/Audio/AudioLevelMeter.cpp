#include "Core/Audio/AudioLevelMeter.hpp"

#include <algorithm>
#include <cmath>

namespace orlune {

namespace {

float levelOfMean(float mean) {
    // A NaN mean fails the comparison and reads as silence.
    const float level = mean >= 0.0F ? std::sqrt(mean) : 0.0F;
    return std::min(level, 1.0F);
}

} // namespace

float AudioLevelMeter::rms(std::span<const float> samples) {
    if (samples.empty()) {
        return 0.0F;
    }
    float sum = 0.0F;
    for (const float sample : samples) {
        sum += sample * sample;
    }
    return levelOfMean(sum / static_cast<float>(samples.size()));
}

float AudioLevelMeter::rms(std::span<const float> sequence, std::int64_t count) {
    if (count < 1) {
        return 0.0F;
    }
    float sum = 0.0F;
    std::int64_t read = 0;
    for (const float sample : sequence) {
        if (read == count) {
            break;
        }
        sum += sample * sample;
        ++read;
    }
    if (read == 0) {
        return 0.0F;
    }
    return levelOfMean(sum / static_cast<float>(read));
}

} // namespace orlune
