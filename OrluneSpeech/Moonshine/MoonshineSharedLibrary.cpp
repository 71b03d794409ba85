#include "OrluneSpeech/Moonshine/MoonshineSharedLibrary.hpp"

#include <dlfcn.h>

#include <system_error>
#include <utility>

namespace orlune {

namespace {

// dlsym's answer as the call's type (the POSIX way of turning it into a function pointer).
template <class Fn>
bool bind(void* handle, const char* name, Fn& out) {
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) {
        return false;
    }
    static_assert(sizeof(Fn) == sizeof(void*));
    __builtin_memcpy(&out, &symbol, sizeof out);
    return true;
}

} // namespace

MoonshineSharedLibrary::Opened
MoonshineSharedLibrary::open(const std::optional<std::filesystem::path>& configured) {
    std::string candidate;
    std::string configuredProblem;
    if (configured && !configured->empty()) {
        std::error_code error;
        std::filesystem::path file = *configured;
        if (!file.is_absolute()) {
            configuredProblem = " (the configured path " + file.string() + " is not absolute)";
        } else {
            if (std::filesystem::is_directory(file, error)) {
                file /= kFileName;
            }
            if (std::filesystem::is_regular_file(file, error)) {
                candidate = file.string();
            } else {
                configuredProblem = " (nothing at the configured path " + file.string() + ")";
            }
        }
    }
    // Without a configured library, the dynamic linker's own search: LD_LIBRARY_PATH, the
    // linker cache and the system's library folders.
    const std::string location = candidate.empty() ? std::string(kFileName) : candidate;
    void* handle = ::dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* detail = ::dlerror();
        if (!candidate.empty()) {
            return {nullptr, std::string("Moonshine could not load its library ") + candidate +
                                 ": " + (detail != nullptr ? detail : "unknown error") + "."};
        }
        return {nullptr, std::string("Moonshine needs its speech library (") + kFileName +
                             "), which is not installed on this system" + configuredProblem + "."};
    }
    Calls calls;
    const std::pair<const char*, bool> bound[] = {
        {"moonshine_load_transcriber_from_files",
         bind(handle, "moonshine_load_transcriber_from_files", calls.loadTranscriberFromFiles)},
        {"moonshine_free_transcriber",
         bind(handle, "moonshine_free_transcriber", calls.freeTranscriber)},
        {"moonshine_create_stream", bind(handle, "moonshine_create_stream", calls.createStream)},
        {"moonshine_free_stream", bind(handle, "moonshine_free_stream", calls.freeStream)},
        {"moonshine_start_stream", bind(handle, "moonshine_start_stream", calls.startStream)},
        {"moonshine_stop_stream", bind(handle, "moonshine_stop_stream", calls.stopStream)},
        {"moonshine_transcribe_add_audio_to_stream",
         bind(handle, "moonshine_transcribe_add_audio_to_stream", calls.addAudioToStream)},
        {"moonshine_transcribe_stream",
         bind(handle, "moonshine_transcribe_stream", calls.transcribeStream)},
        {"moonshine_transcribe_without_streaming",
         bind(handle, "moonshine_transcribe_without_streaming", calls.transcribeWithoutStreaming)},
        {"moonshine_error_to_string",
         bind(handle, "moonshine_error_to_string", calls.errorToString)},
    };
    for (const auto& [name, found] : bound) {
        if (!found) {
            ::dlclose(handle);
            return {nullptr, "The Moonshine library " + location + " lacks " + name + "."};
        }
    }
    return {std::shared_ptr<MoonshineLibrary>(new MoonshineSharedLibrary(handle, location, calls)),
            {}};
}

MoonshineSharedLibrary::MoonshineSharedLibrary(void* handle, std::string location, Calls calls)
    : handle_(handle)
    , location_(std::move(location))
    , calls_(calls) {}

MoonshineSharedLibrary::~MoonshineSharedLibrary() {
    ::dlclose(handle_);
}

std::int32_t MoonshineSharedLibrary::loadTranscriberFromFiles(const char* path,
                                                              std::uint32_t modelArch,
                                                              const moonshine_option* options,
                                                              std::uint64_t optionCount,
                                                              std::int32_t apiVersion) {
    return calls_.loadTranscriberFromFiles(path, modelArch, options, optionCount, apiVersion);
}

void MoonshineSharedLibrary::freeTranscriber(std::int32_t transcriber) {
    calls_.freeTranscriber(transcriber);
}

std::int32_t MoonshineSharedLibrary::createStream(std::int32_t transcriber, std::uint32_t flags,
                                                  float updateInterval) {
    return calls_.createStream(transcriber, flags, updateInterval);
}

void MoonshineSharedLibrary::freeStream(std::int32_t transcriber, std::int32_t stream) {
    calls_.freeStream(transcriber, stream);
}

std::int32_t MoonshineSharedLibrary::startStream(std::int32_t transcriber, std::int32_t stream) {
    return calls_.startStream(transcriber, stream);
}

std::int32_t MoonshineSharedLibrary::stopStream(std::int32_t transcriber, std::int32_t stream) {
    return calls_.stopStream(transcriber, stream);
}

std::int32_t MoonshineSharedLibrary::addAudioToStream(std::int32_t transcriber, std::int32_t stream,
                                                      const float* samples,
                                                      std::uint64_t sampleCount,
                                                      std::int32_t sampleRate,
                                                      std::uint32_t flags) {
    return calls_.addAudioToStream(transcriber, stream, samples, sampleCount, sampleRate, flags);
}

std::int32_t MoonshineSharedLibrary::transcribeStream(std::int32_t transcriber, std::int32_t stream,
                                                      std::uint32_t flags,
                                                      moonshine_transcript** transcript) {
    return calls_.transcribeStream(transcriber, stream, flags, transcript);
}

std::int32_t MoonshineSharedLibrary::transcribeWithoutStreaming(
    std::int32_t transcriber, const float* samples, std::uint64_t sampleCount,
    std::int32_t sampleRate, std::uint32_t flags, moonshine_transcript** transcript) {
    return calls_.transcribeWithoutStreaming(transcriber, samples, sampleCount, sampleRate, flags,
                                             transcript);
}

std::string MoonshineSharedLibrary::errorText(std::int32_t code) {
    const char* text = calls_.errorToString(code);
    return text != nullptr ? std::string(text) : "Moonshine error " + std::to_string(code);
}

} // namespace orlune
