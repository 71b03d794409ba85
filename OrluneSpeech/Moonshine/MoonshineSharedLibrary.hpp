#pragma once

#include "OrluneSpeech/Moonshine/MoonshineLibrary.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The Moonshine library bound at run time with dlopen: every call of MoonshineCApi.hpp looked up
// once, the library kept loaded for as long as this object lives. Thread-safe as the library is.
class MoonshineSharedLibrary final : public MoonshineLibrary {
public:
    static constexpr const char* kFileName = "libmoonshine.so";

    // What opening found: the library, or why there is none in words a user can read.
    struct Opened {
        std::shared_ptr<MoonshineLibrary> library;
        std::string unavailableReason;
    };

    // Looks first at `configured` (the library file itself, or a folder holding libmoonshine.so;
    // an absolute path), then on the system's library path. A library that lacks one of the
    // calls is refused with its name. Never throws.
    static Opened open(const std::optional<std::filesystem::path>& configured);

    ~MoonshineSharedLibrary() override;
    MoonshineSharedLibrary(const MoonshineSharedLibrary&) = delete;
    MoonshineSharedLibrary& operator=(const MoonshineSharedLibrary&) = delete;

    // Where the library was loaded from (the path given to dlopen).
    const std::string& location() const { return location_; }

    std::int32_t loadTranscriberFromFiles(const char* path, std::uint32_t modelArch,
                                          const moonshine_option* options,
                                          std::uint64_t optionCount,
                                          std::int32_t apiVersion) override;
    void freeTranscriber(std::int32_t transcriber) override;
    std::int32_t createStream(std::int32_t transcriber, std::uint32_t flags,
                              float updateInterval) override;
    void freeStream(std::int32_t transcriber, std::int32_t stream) override;
    std::int32_t startStream(std::int32_t transcriber, std::int32_t stream) override;
    std::int32_t stopStream(std::int32_t transcriber, std::int32_t stream) override;
    std::int32_t addAudioToStream(std::int32_t transcriber, std::int32_t stream,
                                  const float* samples, std::uint64_t sampleCount,
                                  std::int32_t sampleRate, std::uint32_t flags) override;
    std::int32_t transcribeStream(std::int32_t transcriber, std::int32_t stream,
                                  std::uint32_t flags, moonshine_transcript** transcript) override;
    std::int32_t transcribeWithoutStreaming(std::int32_t transcriber, const float* samples,
                                            std::uint64_t sampleCount, std::int32_t sampleRate,
                                            std::uint32_t flags,
                                            moonshine_transcript** transcript) override;
    std::string errorText(std::int32_t code) override;

private:
    struct Calls {
        moonshine_load_transcriber_from_files_fn loadTranscriberFromFiles = nullptr;
        moonshine_free_transcriber_fn freeTranscriber = nullptr;
        moonshine_create_stream_fn createStream = nullptr;
        moonshine_free_stream_fn freeStream = nullptr;
        moonshine_start_stream_fn startStream = nullptr;
        moonshine_stop_stream_fn stopStream = nullptr;
        moonshine_transcribe_add_audio_to_stream_fn addAudioToStream = nullptr;
        moonshine_transcribe_stream_fn transcribeStream = nullptr;
        moonshine_transcribe_without_streaming_fn transcribeWithoutStreaming = nullptr;
        moonshine_error_to_string_fn errorToString = nullptr;
    };

    MoonshineSharedLibrary(void* handle, std::string location, Calls calls);

    void* handle_;
    std::string location_;
    Calls calls_;
};

} // namespace orlune
