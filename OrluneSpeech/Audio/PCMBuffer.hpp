#pragma once

#include "OrluneSpeech/Audio/AudioFormat.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace orlune {

// An owned block of PCM audio: a format, a capacity and the number of valid frames, with one
// sample array per channel. A value: copying it copies the samples, so a copy never shares
// memory with the buffer it came from.
class PCMBuffer {
public:
    // A buffer of `frameCapacity` frames (0 is allowed) and a frame length of 0; none when the
    // format is unusable.
    static std::optional<PCMBuffer> make(const AudioFormat& format, std::uint32_t frameCapacity);

    const AudioFormat& format() const { return format_; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    std::uint32_t frameLength() const { return frameLength_; }
    // Sets the valid frames; false (and unchanged) when `frames` exceeds the capacity.
    bool setFrameLength(std::uint32_t frames);

    // The whole capacity of one channel, or an empty span when the sample type differs or the
    // channel does not exist.
    std::span<float> floatChannel(std::uint32_t channel);
    std::span<const float> floatChannel(std::uint32_t channel) const;
    std::span<std::int16_t> int16Channel(std::uint32_t channel);
    std::span<const std::int16_t> int16Channel(std::uint32_t channel) const;
    std::span<std::int32_t> int32Channel(std::uint32_t channel);
    std::span<const std::int32_t> int32Channel(std::uint32_t channel) const;

    bool hasFloatData() const { return format_.sampleFormat == SampleFormat::float32; }
    bool hasInt16Data() const { return format_.sampleFormat == SampleFormat::int16; }

    bool operator==(const PCMBuffer&) const = default;

private:
    using Storage =
        std::variant<std::vector<float>, std::vector<std::int16_t>, std::vector<std::int32_t>>;
    PCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity, Storage storage)
        : format_(format)
        , frameCapacity_(frameCapacity)
        , storage_(std::move(storage)) {}

    template <class T>
    std::span<T> channel(std::uint32_t index);
    template <class T>
    std::span<const T> channel(std::uint32_t index) const;

    AudioFormat format_;
    std::uint32_t frameCapacity_ = 0;
    std::uint32_t frameLength_ = 0;
    // Channel c occupies [c * capacity, (c + 1) * capacity).
    Storage storage_;
};

} // namespace orlune
