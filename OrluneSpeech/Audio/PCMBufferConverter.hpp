#pragma once

#include "OrluneSpeech/Audio/AudioFormat.hpp"
#include "OrluneSpeech/Audio/FfmpegHandles.hpp"
#include "OrluneSpeech/Audio/PCMBuffer.hpp"

#include <optional>

namespace orlune {

// Converts buffers of one fixed format into another (rate, channels, sample type) over
// libswresample. It keeps its resampling state from one buffer to the next and is never
// flushed, so a take converted buffer by buffer has no seams. Not thread-safe: one queue uses it.
class PCMBufferConverter {
public:
    // None when either format is unusable or libswresample cannot convert between them.
    static std::optional<PCMBufferConverter> make(const AudioFormat& from, const AudioFormat& to);

    // The converted audio, or none: either nothing came out yet (lastConversionFailed() false)
    // or the conversion failed (true), for example a buffer of another format than `from`.
    std::optional<PCMBuffer> convert(const PCMBuffer& buffer);
    bool lastConversionFailed() const { return lastConversionFailed_; }

    const AudioFormat& inputFormat() const { return inputFormat_; }
    const AudioFormat& outputFormat() const { return outputFormat_; }

    // The capacity `convert` gives its output buffer for `frames` input frames.
    std::uint32_t outputCapacity(std::uint32_t frames) const;

    // An independent copy of the valid frames of float or 16-bit buffers; none for any other
    // sample type. Safe on the audio thread (allocates, never blocks on a lock).
    static std::optional<PCMBuffer> copy(const PCMBuffer& buffer);

private:
    PCMBufferConverter(ffmpeg::SwrHandle swr, const AudioFormat& from, const AudioFormat& to)
        : swr_(std::move(swr))
        , inputFormat_(from)
        , outputFormat_(to) {}

    ffmpeg::SwrHandle swr_;
    AudioFormat inputFormat_;
    AudioFormat outputFormat_;
    bool lastConversionFailed_ = false;
};

} // namespace orlune
