#pragma once

#include <cstdint>

namespace orlune {

// How one sample is stored. Every format keeps one sample array per channel (non-interleaved),
// which is what the capture delivers.
enum class SampleFormat { float32, int16, int32 };

// A PCM format: rate, channel count and sample type. A plain value.
struct AudioFormat {
    double sampleRate = 0;
    std::uint32_t channelCount = 0;
    SampleFormat sampleFormat = SampleFormat::float32;

    // 32-bit float, non-interleaved: the capture's and the recording writer's processing format.
    static AudioFormat float32(double sampleRate, std::uint32_t channelCount) {
        return {sampleRate, channelCount, SampleFormat::float32};
    }

    // A positive, finite rate up to 768 kHz and 1 to 32 channels; anything else cannot be
    // captured or converted.
    bool isUsable() const {
        return sampleRate > 0 && sampleRate <= 768000 && channelCount >= 1 && channelCount <= 32;
    }

    bool operator==(const AudioFormat&) const = default;
};

} // namespace orlune
