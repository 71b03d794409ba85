/*
 * Puts the C calls behind virtual members, so that callers do not depend on how the library was
 * bound. Loading a model gives the transcriber handle that the other calls take, except errorText.
 * A stream is created on it, started, fed with audio and transcribed as often as wanted, then
 * stopped, transcribed a last time and freed before its transcriber.
 */
#pragma once

#include "OrluneSpeech/Moonshine/MoonshineCApi.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orlune {

// The Moonshine library's C calls, one member each (MoonshineCApi.hpp says what each does).
// Thread-safe as the library is: calls on one transcriber are made one at a time.
class MoonshineLibrary {
public:
    virtual ~MoonshineLibrary() = default;

    // The result is a handle or an error code in one number, so its sign is tested before it is
    // passed on.
    virtual std::int32_t loadTranscriberFromFiles(const char* path, std::uint32_t modelArch,
                                                  const moonshine_option* options,
                                                  std::uint64_t optionCount,
                                                  std::int32_t apiVersion) = 0;
    virtual void freeTranscriber(std::int32_t transcriber) = 0;
    virtual std::int32_t createStream(std::int32_t transcriber, std::uint32_t flags,
                                      float updateInterval) = 0;
    virtual void freeStream(std::int32_t transcriber, std::int32_t stream) = 0;
    virtual std::int32_t startStream(std::int32_t transcriber, std::int32_t stream) = 0;
    virtual std::int32_t stopStream(std::int32_t transcriber, std::int32_t stream) = 0;
    virtual std::int32_t addAudioToStream(std::int32_t transcriber, std::int32_t stream,
                                          const float* samples, std::uint64_t sampleCount,
                                          std::int32_t sampleRate, std::uint32_t flags) = 0;
    // Text needed after the next call on the stream must be copied first, as MoonshineLine holds
    // it.
    virtual std::int32_t transcribeStream(std::int32_t transcriber, std::int32_t stream,
                                          std::uint32_t flags,
                                          moonshine_transcript** transcript) = 0;
    virtual std::int32_t transcribeWithoutStreaming(std::int32_t transcriber, const float* samples,
                                                    std::uint64_t sampleCount,
                                                    std::int32_t sampleRate, std::uint32_t flags,
                                                    moonshine_transcript** transcript) = 0;
    // Returns a string of its own, not the library's pointer.
    virtual std::string errorText(std::int32_t code) = 0;
};

} // namespace orlune
