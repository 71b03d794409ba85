// A stand-in for the Moonshine speech library, built by the project for tests: the same C calls
// (OrluneSpeech/Moonshine/MoonshineCApi.hpp), answered from a script instead of a model, so
// that the tests load a real shared object with dlopen and call through it.
//
// The script is a list of lines "<seconds> <line id> <text>": once a stream holds at least that
// much audio, the line has that text (the last such entry of a line wins). A time of "end"
// applies only to the final pass (after a stop) and to whole-buffer transcription; "{samples}"
// in a text becomes the number of samples transcribed. The final pass reports every line
// complete. The script comes from fake_moonshine_set_script, else from the environment variable
// ORLUNE_FAKE_MOONSHINE_SCRIPT.
//
// Test controls (not part of the library's calls): fake_moonshine_set_script,
// fake_moonshine_fail (the next call of that name returns the code), fake_moonshine_calls (what
// was called, one per line) and fake_moonshine_reset.

#include "OrluneSpeech/Moonshine/MoonshineCApi.hpp"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::int32_t kBadHandle = -1;
constexpr std::int32_t kModelNotFound = -2;
constexpr std::int32_t kTranscriptionFailed = -3;
constexpr std::int32_t kBadVersion = -4;
constexpr std::int32_t kBadArgument = -5;

struct Entry {
    double seconds = 0; // < 0: "end"
    std::uint64_t id = 0;
    std::string text;
};

struct Output {
    std::vector<std::string> texts;
    std::vector<moonshine_line> lines;
    moonshine_transcript transcript{};
};

struct Stream {
    std::int32_t transcriber = -1;
    bool started = false;
    bool stopped = false;
    std::uint64_t samples = 0;
    Output output;
};

struct State {
    std::mutex lock;
    std::string script;
    bool scriptSet = false;
    std::map<std::string, std::int32_t> failures;
    std::string calls;
    std::string callsCopy;
    std::int32_t nextHandle = 1;
    std::map<std::int32_t, std::string> transcribers;
    std::map<std::int32_t, Stream> streams;
    std::map<std::int32_t, Output> fileOutputs;
};

State& state() {
    static State s;
    return s;
}

void log(State& s, const std::string& call) {
    s.calls += call + "\n";
}

// The scripted failure of `call`, once.
std::int32_t failure(State& s, const std::string& call) {
    const auto it = s.failures.find(call);
    if (it == s.failures.end()) {
        return MOONSHINE_OK;
    }
    const std::int32_t code = it->second;
    s.failures.erase(it);
    return code;
}

std::vector<Entry> entries(State& s) {
    if (!s.scriptSet) {
        const char* env = std::getenv("ORLUNE_FAKE_MOONSHINE_SCRIPT");
        s.script = env != nullptr ? env : "";
        s.scriptSet = true;
    }
    std::vector<Entry> out;
    std::istringstream in(s.script);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string seconds;
        Entry entry;
        if (!(fields >> seconds >> entry.id)) {
            continue;
        }
        entry.seconds = seconds == "end" ? -1 : std::strtod(seconds.c_str(), nullptr);
        std::getline(fields, entry.text);
        if (!entry.text.empty() && entry.text.front() == ' ') {
            entry.text.erase(0, 1);
        }
        out.push_back(entry);
    }
    return out;
}

// The lines of a pass over `samples` samples; `final` takes the "end" entries too.
void fill(State& s, Output& output, std::uint64_t samples, bool final) {
    std::vector<std::uint64_t> order;
    std::map<std::uint64_t, std::string> texts;
    const double seconds = static_cast<double>(samples) / 16000.0;
    for (const Entry& entry : entries(s)) {
        const bool applies = entry.seconds < 0 ? final : entry.seconds <= seconds;
        if (!applies) {
            continue;
        }
        if (!texts.contains(entry.id)) {
            order.push_back(entry.id);
        }
        std::string text = entry.text;
        const auto at = text.find("{samples}");
        if (at != std::string::npos) {
            text.replace(at, 9, std::to_string(samples));
        }
        texts[entry.id] = text;
    }
    output.texts.clear();
    output.lines.clear();
    for (const std::uint64_t id : order) {
        output.texts.push_back(texts[id]);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        output.lines.push_back({order[i], output.texts[i].c_str(), final ? 1 : 0, -1});
    }
    output.transcript = {output.lines.data(), output.lines.size()};
}

} // namespace

FAKE_EXPORT std::int32_t moonshine_load_transcriber_from_files(const char* path,
                                                               std::uint32_t model_arch,
                                                               const moonshine_option* options,
                                                               std::uint64_t option_count,
                                                               std::int32_t api_version) {
    State& s = state();
    std::lock_guard guard(s.lock);
    log(s, "load " + std::string(path != nullptr ? path : "") +
               " arch=" + std::to_string(model_arch) + " options=" + std::to_string(option_count) +
               " version=" + std::to_string(api_version));
    (void)options;
    if (const std::int32_t code = failure(s, "moonshine_load_transcriber_from_files")) {
        return code;
    }
    if (api_version != MOONSHINE_API_VERSION) {
        return kBadVersion;
    }
    if (model_arch != MOONSHINE_MODEL_ARCH_MEDIUM_STREAMING || path == nullptr) {
        return kBadArgument;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path) / "encoder.ort", error)) {
        return kModelNotFound;
    }
    const std::int32_t handle = s.nextHandle++;
    s.transcribers[handle] = path;
    return handle;
}

FAKE_EXPORT void moonshine_free_transcriber(std::int32_t transcriber) {
    State& s = state();
    std::lock_guard guard(s.lock);
    log(s, "free_transcriber");
    s.transcribers.erase(transcriber);
    s.fileOutputs.erase(transcriber);
}

FAKE_EXPORT std::int32_t moonshine_create_stream(std::int32_t transcriber, std::uint32_t flags,
                                                 float update_interval) {
    State& s = state();
    std::lock_guard guard(s.lock);
    std::ostringstream call;
    call << "create_stream flags=" << flags << " interval=" << update_interval;
    log(s, call.str());
    if (const std::int32_t code = failure(s, "moonshine_create_stream")) {
        return code;
    }
    if (!s.transcribers.contains(transcriber)) {
        return kBadHandle;
    }
    const std::int32_t handle = s.nextHandle++;
    s.streams[handle].transcriber = transcriber;
    return handle;
}

FAKE_EXPORT void moonshine_free_stream(std::int32_t, std::int32_t stream) {
    State& s = state();
    std::lock_guard guard(s.lock);
    log(s, "free_stream");
    s.streams.erase(stream);
}

FAKE_EXPORT std::int32_t moonshine_start_stream(std::int32_t, std::int32_t stream) {
    State& s = state();
    std::lock_guard guard(s.lock);
    log(s, "start_stream");
    if (const std::int32_t code = failure(s, "moonshine_start_stream")) {
        return code;
    }
    const auto it = s.streams.find(stream);
    if (it == s.streams.end()) {
        return kBadHandle;
    }
    it->second.started = true;
    return MOONSHINE_OK;
}

FAKE_EXPORT std::int32_t moonshine_stop_stream(std::int32_t, std::int32_t stream) {
    State& s = state();
    std::lock_guard guard(s.lock);
    log(s, "stop_stream");
    if (const std::int32_t code = failure(s, "moonshine_stop_stream")) {
        return code;
    }
    const auto it = s.streams.find(stream);
    if (it == s.streams.end() || !it->second.started) {
        return kBadHandle;
    }
    it->second.stopped = true;
    return MOONSHINE_OK;
}

FAKE_EXPORT std::int32_t moonshine_transcribe_add_audio_to_stream(std::int32_t, std::int32_t stream,
                                                                  const float* samples,
                                                                  std::uint64_t sample_count,
                                                                  std::int32_t sample_rate,
                                                                  std::uint32_t) {
    State& s = state();
    std::lock_guard guard(s.lock);
    log(s, "add_audio " + std::to_string(sample_count));
    if (const std::int32_t code = failure(s, "moonshine_transcribe_add_audio_to_stream")) {
        return code;
    }
    const auto it = s.streams.find(stream);
    if (it == s.streams.end() || !it->second.started || it->second.stopped) {
        return kBadHandle;
    }
    if (sample_rate != 16000 || (samples == nullptr && sample_count > 0)) {
        return kBadArgument;
    }
    it->second.samples += sample_count;
    return MOONSHINE_OK;
}

FAKE_EXPORT std::int32_t moonshine_transcribe_stream(std::int32_t, std::int32_t stream,
                                                     std::uint32_t,
                                                     moonshine_transcript** transcript) {
    State& s = state();
    std::lock_guard guard(s.lock);
    log(s, "transcribe_stream");
    if (const std::int32_t code = failure(s, "moonshine_transcribe_stream")) {
        return code;
    }
    const auto it = s.streams.find(stream);
    if (it == s.streams.end() || transcript == nullptr) {
        return kBadHandle;
    }
    fill(s, it->second.output, it->second.samples, it->second.stopped);
    *transcript = &it->second.output.transcript;
    return MOONSHINE_OK;
}

FAKE_EXPORT std::int32_t
moonshine_transcribe_without_streaming(std::int32_t transcriber, const float* samples,
                                       std::uint64_t sample_count, std::int32_t sample_rate,
                                       std::uint32_t flags, moonshine_transcript** transcript) {
    State& s = state();
    std::lock_guard guard(s.lock);
    log(s, "transcribe_without_streaming " + std::to_string(sample_count) +
               " rate=" + std::to_string(sample_rate) + " flags=" + std::to_string(flags));
    if (const std::int32_t code = failure(s, "moonshine_transcribe_without_streaming")) {
        return code;
    }
    if (!s.transcribers.contains(transcriber) || transcript == nullptr) {
        return kBadHandle;
    }
    if (sample_rate != 16000 || samples == nullptr) {
        return kBadArgument;
    }
    Output& output = s.fileOutputs[transcriber];
    fill(s, output, sample_count, true);
    *transcript = &output.transcript;
    return MOONSHINE_OK;
}

FAKE_EXPORT const char* moonshine_error_to_string(std::int32_t code) {
    switch (code) {
    case kBadHandle:
        return "Moonshine: no such transcriber or stream";
    case kModelNotFound:
        return "Moonshine: model files not found";
    case kTranscriptionFailed:
        return "Moonshine: transcription failed";
    case kBadVersion:
        return "Moonshine: unsupported API version";
    case kBadArgument:
        return "Moonshine: invalid argument";
    default:
        return "Moonshine: unknown error";
    }
}

FAKE_EXPORT void fake_moonshine_set_script(const char* script) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.script = script != nullptr ? script : "";
    s.scriptSet = true;
}

FAKE_EXPORT void fake_moonshine_fail(const char* call, std::int32_t code) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.failures[call] = code;
}

FAKE_EXPORT const char* fake_moonshine_calls() {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.callsCopy = s.calls;
    return s.callsCopy.c_str();
}

FAKE_EXPORT void fake_moonshine_reset() {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.script.clear();
    s.scriptSet = false;
    s.failures.clear();
    s.calls.clear();
}
