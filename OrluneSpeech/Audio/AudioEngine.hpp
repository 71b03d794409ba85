#pragma once

#include "OrluneSpeech/Audio/AudioFormat.hpp"
#include "OrluneSpeech/Audio/AudioSourceInfo.hpp"
#include "OrluneSpeech/Audio/PCMBuffer.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The microphone side of an audio engine: one input that can be routed to a source, one tap
// that receives the captured audio in fixed-size buffers, start and stop. One object per take.
// Methods other than the tap block are called from the owner's thread, never from the tap.
class AudioEngine {
public:
    // Receives each captured buffer on the engine's audio thread. The buffer's memory is reused
    // for the next one once the block returns, so anything kept must be copied. Must not block.
    using TapBlock = std::function<void(const PCMBuffer&)>;

    virtual ~AudioEngine() = default;

    // Every source the server offers, inputs and monitors alike, in the server's order; empty
    // when the server cannot be reached.
    virtual std::vector<AudioSourceInfo> sources() = 0;
    // The name of the server's default source; none when it cannot be read.
    virtual std::optional<std::string> defaultSourceName() = 0;
    // Points the input at the named source instead of the default. Throws AudioEngineError when
    // the source cannot serve as a microphone (unknown, or output-only); routing is then
    // unchanged.
    virtual void setInputDevice(const std::string& sourceName) = 0;
    // The routed input's format (32-bit float, non-interleaved, at the source's rate and
    // channel count); a rate of 0 when there is no usable input.
    virtual AudioFormat inputFormat() = 0;

    // Installs the tap: buffers of exactly `bufferFrames` frames in `format`. Replaces an
    // earlier tap. Takes effect at `start`.
    virtual void installTap(std::uint32_t bufferFrames, const AudioFormat& format,
                            TapBlock block) = 0;
    // Removes the tap; once it returns the block is not running and is never called again.
    // Never called from the block itself.
    virtual void removeTap() = 0;

    // Opens the input and starts delivering to the tap. Throws AudioEngineError.
    virtual void start() = 0;
    // Stops delivering; safe before `start` and more than once.
    virtual void stop() = 0;
};

} // namespace orlune
