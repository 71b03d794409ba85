#pragma once

// The C calls of the Moonshine speech library that this program makes, declared here from what
// the program needs of each: the library is found and bound at run time (MoonshineSharedLibrary),
// never linked. Objects are small integer handles; a negative result is an error code whose text
// moonshine_error_to_string gives. Calls on one transcriber (and its streams) are made one at a
// time.

#include <cstdint>

extern "C" {

// The version of this interface that the program asks for when it loads a model.
inline constexpr std::int32_t MOONSHINE_API_VERSION = 30000;
// The medium streaming English model.
inline constexpr std::uint32_t MOONSHINE_MODEL_ARCH_MEDIUM_STREAMING = 5;
inline constexpr std::int32_t MOONSHINE_OK = 0;

// One load option, a name and a value.
struct moonshine_option {
    const char* name;
    const char* value;
};

// One line of a transcript: a stable identifier across the passes of one stream, its text (UTF-8),
// whether the line is complete, and the speaker the library assigned (negative: none).
struct moonshine_line {
    std::uint64_t id;
    const char* text;
    std::int32_t is_complete;
    std::int32_t speaker;
};

// The lines of a transcript, owned by the library and valid until the next call on the same
// stream (for a stream's transcript) or transcriber (for a whole-buffer one).
struct moonshine_transcript {
    const moonshine_line* lines;
    std::uint64_t line_count;
};

// Loads the model in `path` (a folder of its files); returns the transcriber's handle.
using moonshine_load_transcriber_from_files_fn = std::int32_t (*)(const char* path,
                                                                  std::uint32_t model_arch,
                                                                  const moonshine_option* options,
                                                                  std::uint64_t option_count,
                                                                  std::int32_t api_version);
using moonshine_free_transcriber_fn = void (*)(std::int32_t transcriber);
// A new stream that re-transcribes what it holds at about `update_interval` seconds of audio;
// returns the stream's handle.
using moonshine_create_stream_fn = std::int32_t (*)(std::int32_t transcriber, std::uint32_t flags,
                                                    float update_interval);
using moonshine_free_stream_fn = void (*)(std::int32_t transcriber, std::int32_t stream);
using moonshine_start_stream_fn = std::int32_t (*)(std::int32_t transcriber, std::int32_t stream);
// Ends the stream's audio; the next moonshine_transcribe_stream is its final pass.
using moonshine_stop_stream_fn = std::int32_t (*)(std::int32_t transcriber, std::int32_t stream);
using moonshine_transcribe_add_audio_to_stream_fn =
    std::int32_t (*)(std::int32_t transcriber, std::int32_t stream, const float* samples,
                     std::uint64_t sample_count, std::int32_t sample_rate, std::uint32_t flags);
// Transcribes everything the stream holds; `*transcript` receives its lines.
using moonshine_transcribe_stream_fn = std::int32_t (*)(std::int32_t transcriber,
                                                        std::int32_t stream, std::uint32_t flags,
                                                        moonshine_transcript** transcript);
using moonshine_transcribe_without_streaming_fn = std::int32_t (*)(
    std::int32_t transcriber, const float* samples, std::uint64_t sample_count,
    std::int32_t sample_rate, std::uint32_t flags, moonshine_transcript** transcript);
// The text of an error code; never null.
using moonshine_error_to_string_fn = const char* (*)(std::int32_t code);

} // extern "C"
