// Real-time factor of the on-device speech runtime (sherpa-onnx through the dlopen binding) on
// the tests' tiny transducer, against the system speech engine (PocketSphinx) on the same 60 s
// speech file. The tiny model computes next to nothing, so its figure is the cost of the
// binding, the runtime's feature extraction and its decoding loop, not of a real model: once
// on samples already in memory (the C calls alone) and once the way a file is transcribed
// (the tree's decoder, conversion, the recognizer's strand).

#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "OrluneSpeech/Files/SpeechModelAudioFile.hpp"
#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "OrluneSpeech/Models/ModelFileDigest.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelFiles.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxStreamingRecognizer.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechAudioTranscriber.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace orlune;
namespace fs = std::filesystem;

constexpr double kSeconds = 60.0;

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error(command + " failed");
    }
}

struct Fixture {
    fs::path folder;
    fs::path wav;
    fs::path model;
    std::vector<float> samples;
    SherpaOnnxModelExport exported = *SherpaOnnxModelExport::of(StreamingSpeechModel::nemotron);
    SherpaOnnxRuntime::Opened runtime = SherpaOnnxRuntime::open(std::nullopt);

    Fixture() {
        char pattern[] = "/tmp/orlune-speech-runtime-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder = pattern;
        const std::string text =
            "The meeting moved to Thursday at ten in the morning. Please send the report to the "
            "team before noon, and remember to book the large room on the second floor. We "
            "should review the budget, the hiring plan and the schedule for the next release. ";
        std::string script;
        for (int i = 0; i < 6; ++i) {
            script += text;
        }
        const fs::path spoken = folder / "spoken.wav";
        run("espeak-ng -s 150 -w '" + spoken.string() + "' '" + script + "'");
        wav = folder / "speech60.wav";
        run("sox '" + spoken.string() + "' -r 16000 -c 1 -b 16 '" + wav.string() +
            "' pad 0 60 trim 0 " + std::to_string(kSeconds));
        // The samples as the runtime takes them, read once by the tree's decoder.
        SpeechModelAudioFile audio(wav);
        while (auto chunk = audio.nextBuffer()) {
            const auto frames = chunk->floatChannel(0).first(chunk->frameLength());
            samples.insert(samples.end(), frames.begin(), frames.end());
        }
        // The tests' tiny transducer, with the marker a finished download leaves.
        const fs::path tiny = fs::path(ORLUNE_BENCH_TINY_SPEECH_MODELS) / "transducer";
        if (!fs::exists(tiny)) {
            runtime = {nullptr,
                       "no tiny model at " + tiny.string() + " (a build with tests makes it)"};
            return;
        }
        model = folder / "model";
        fs::create_directories(model);
        SherpaOnnxModelMarker marker;
        marker.revision = "main";
        for (const std::string& name : exported.files) {
            fs::copy_file(tiny / name, model / name);
            marker.files[name] = {ModelFileDigest::sha256(model / name),
                                  static_cast<std::int64_t>(fs::file_size(model / name))};
        }
        SherpaOnnxModelFiles::writeMarker(model, exported, marker);
    }
    ~Fixture() { fs::remove_all(folder); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void requireRuntime(benchmark::State& state) {
    if (!fixture().runtime.runtime) {
        state.SkipWithError(fixture().runtime.unavailableReason.c_str());
    }
}

// The C calls alone: one stream over the samples in 0.1 s pieces, as a live take feeds them.
void speechRuntimeCalls(benchmark::State& state) {
    requireRuntime(state);
    if (!fixture().runtime.runtime) {
        return;
    }
    const auto& calls = fixture().runtime.runtime->calls();
    const std::string encoder = (fixture().model / fixture().exported.encoder()).string();
    const std::string decoder = (fixture().model / fixture().exported.decoder()).string();
    const std::string joiner = (fixture().model / fixture().exported.joiner()).string();
    const std::string tokens = (fixture().model / fixture().exported.tokens()).string();
    SherpaOnnxOnlineRecognizerConfig config;
    std::memset(&config, 0, sizeof config);
    config.model_config.transducer.encoder = encoder.c_str();
    config.model_config.transducer.decoder = decoder.c_str();
    config.model_config.transducer.joiner = joiner.c_str();
    config.model_config.tokens = tokens.c_str();
    config.model_config.num_threads = 1;
    const SherpaOnnxOnlineRecognizer* recognizer = calls.createOnlineRecognizer(&config);
    const std::vector<float>& samples = fixture().samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const SherpaOnnxOnlineStream* stream = calls.createOnlineStream(recognizer);
        for (std::size_t at = 0; at < samples.size(); at += 1600) {
            const auto n =
                static_cast<std::int32_t>(std::min<std::size_t>(1600, samples.size() - at));
            calls.onlineStreamAcceptWaveform(stream, 16000, samples.data() + at, n);
            while (calls.isOnlineStreamReady(recognizer, stream) != 0) {
                calls.decodeOnlineStream(recognizer, stream);
            }
        }
        calls.onlineStreamInputFinished(stream);
        while (calls.isOnlineStreamReady(recognizer, stream) != 0) {
            calls.decodeOnlineStream(recognizer, stream);
        }
        const SherpaOnnxOnlineRecognizerResult* result =
            calls.getOnlineStreamResult(recognizer, stream);
        benchmark::DoNotOptimize(result->text);
        calls.destroyOnlineRecognizerResult(result);
        calls.destroyOnlineStream(stream);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["rtf"] = seconds / kSeconds;
    }
    calls.destroyOnlineRecognizer(recognizer);
}

// A file the way the file transcriber does it: the tree's decoder feeding the kit's recognizer.
void speechRuntimeFile(benchmark::State& state) {
    requireRuntime(state);
    if (!fixture().runtime.runtime) {
        return;
    }
    ThreadPool workers(1);
    SherpaOnnxStreamingRecognizer::Parts parts;
    parts.runtime = fixture().runtime.runtime;
    parts.exported = fixture().exported;
    parts.downloader = std::make_shared<ModelDownloader>();
    parts.executor = &workers;
    const auto recognizer = SherpaOnnxStreamingRecognizer::make(std::move(parts));
    StreamingRecognizer::LoadOptions load;
    load.folder = fixture().model;
    runBlocking(recognizer->downloadAndLoad(load));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        runBlocking(recognizer->resetDecoding());
        benchmark::DoNotOptimize(runBlocking(
            StreamingSpeechAudioTranscriber::streamWholeFile(fixture().wav, recognizer)));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["rtf"] = seconds / kSeconds;
    }
    runBlocking(recognizer->releaseModels());
}

void systemSpeechEngine(benchmark::State& state) {
    const PocketSphinxRuntime runtime;
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            SystemAudioFileTranscriber::transcribeBlocking(runtime, fixture().wav, "en-US", stop));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["rtf"] = seconds / kSeconds;
    }
}

BENCHMARK(speechRuntimeCalls)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(speechRuntimeFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(systemSpeechEngine)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
