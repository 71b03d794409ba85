// Real-time factor of the on-device speech runtime (sherpa-onnx through the dlopen binding) on
// the tests' tiny models, against the system speech engine (PocketSphinx) on the same 60 s
// speech file. The tiny models compute next to nothing, so their figures are the cost of the
// binding, the runtime's feature extraction and its decoding, not of a real model. The
// streaming transducer (Nemotron's path) once on samples already in memory (the C calls alone)
// and once the way a file is transcribed (the tree's decoder, conversion, the recognizer's
// strand); the offline paths the way they transcribe a file: the offline transducer (Parakeet's
// path) through its recognizer, which decodes 20 s segments, also as a live take feeds it with
// a listener for partial text; Moonshine's through the stand-in library the Moonshine manager
// calls.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "OrluneSpeech/Files/SpeechModelAudioFile.hpp"
#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "OrluneSpeech/Models/ModelFileDigest.hpp"
#include "OrluneSpeech/Moonshine/MoonshineCApi.hpp"
#include "OrluneSpeech/Moonshine/MoonshineTranscriber.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxBufferedRecognizer.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelFiles.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxMoonshineLibrary.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxStreamingRecognizer.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechAudioTranscriber.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"
#include "bench/Support/SmokeRun.hpp"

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

// Copies a tiny model's files into `model` with the marker a finished download leaves.
void install(const fs::path& tiny, const fs::path& model, const SherpaOnnxModelExport& exported) {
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

struct Fixture {
    fs::path folder;
    fs::path wav;
    fs::path model;
    fs::path offlineModel;
    fs::path moonshineModel;
    std::vector<float> samples;
    SherpaOnnxModelExport exported = *SherpaOnnxModelExport::of(StreamingSpeechModel::nemotron);
    SherpaOnnxModelExport offline = *SherpaOnnxModelExport::of(StreamingSpeechModel::parakeet);
    SherpaOnnxModelExport moonshine = SherpaOnnxModelExport::moonshine();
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
        // The tests' tiny models, each laid out as its export.
        const fs::path tiny = ORLUNE_BENCH_TINY_SPEECH_MODELS;
        if (!fs::exists(tiny / "transducer")) {
            runtime = {nullptr,
                       "no tiny model in " + tiny.string() + " (a build with tests makes them)"};
            return;
        }
        model = folder / "model";
        install(tiny / "transducer", model, exported);
        offlineModel = folder / "offline";
        install(tiny / "offline-transducer", offlineModel, offline);
        moonshineModel = folder / "moonshine";
        install(tiny / "moonshine", moonshineModel, moonshine);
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

std::shared_ptr<SherpaOnnxBufferedRecognizer> offlineRecognizer(ThreadPool& workers) {
    SherpaOnnxBufferedRecognizer::Parts parts;
    parts.runtime = fixture().runtime.runtime;
    parts.exported = fixture().offline;
    parts.downloader = std::make_shared<ModelDownloader>();
    parts.executor = &workers;
    auto recognizer = SherpaOnnxBufferedRecognizer::make(std::move(parts));
    StreamingRecognizer::LoadOptions load;
    load.folder = fixture().offlineModel;
    runBlocking(recognizer->downloadAndLoad(load));
    return recognizer;
}

// Parakeet's path with a file: every 20 s segment decoded once.
void offlineTransducerFile(benchmark::State& state) {
    requireRuntime(state);
    if (!fixture().runtime.runtime) {
        return;
    }
    ThreadPool workers(1);
    const auto recognizer = offlineRecognizer(workers);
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

// Parakeet's path in a live take: 0.1 s buffers, each decodePending with a listener, so the open
// segment is decoded now and then for partial text.
void offlineTransducerLive(benchmark::State& state) {
    requireRuntime(state);
    if (!fixture().runtime.runtime) {
        return;
    }
    ThreadPool workers(1);
    const auto recognizer = offlineRecognizer(workers);
    const std::vector<float>& samples = fixture().samples;
    const AudioFormat format = AudioFormat::float32(16000, 1);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        runBlocking(recognizer->resetDecoding());
        recognizer->setPartialTextHandler([](std::string text) { benchmark::DoNotOptimize(text); });
        for (std::size_t at = 0; at < samples.size(); at += 1600) {
            const auto n =
                static_cast<std::uint32_t>(std::min<std::size_t>(1600, samples.size() - at));
            std::optional<PCMBuffer> buffer = PCMBuffer::make(format, n);
            std::copy_n(samples.data() + at, n, buffer->floatChannel(0).data());
            buffer->setFrameLength(n);
            recognizer->feed(*buffer);
            runBlocking(recognizer->decodePending());
        }
        benchmark::DoNotOptimize(runBlocking(recognizer->finishUtterance()));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["rtf"] = seconds / kSeconds;
    }
    runBlocking(recognizer->releaseModels());
}

// Moonshine's path with a file, as its manager transcribes one: the whole buffer at once.
void moonshineFile(benchmark::State& state) {
    requireRuntime(state);
    if (!fixture().runtime.runtime) {
        return;
    }
    SherpaOnnxMoonshineLibrary::Parts parts;
    parts.runtime = fixture().runtime.runtime;
    auto library = std::make_shared<SherpaOnnxMoonshineLibrary>(std::move(parts));
    MoonshineTranscriber transcriber(library, fixture().moonshineModel,
                                     MOONSHINE_MODEL_ARCH_MEDIUM_STREAMING, {});
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            transcriber.transcribeWithoutStreaming(fixture().samples, 16000, 0));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["rtf"] = seconds / kSeconds;
    }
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

BENCHMARK(speechRuntimeCalls)->Unit(benchmark::kMillisecond)->Iterations(orlune::bench::count(5));
BENCHMARK(speechRuntimeFile)->Unit(benchmark::kMillisecond)->Iterations(orlune::bench::count(5));
BENCHMARK(offlineTransducerFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(orlune::bench::count(5));
BENCHMARK(offlineTransducerLive)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(orlune::bench::count(5));
BENCHMARK(moonshineFile)->Unit(benchmark::kMillisecond)->Iterations(orlune::bench::count(5));
BENCHMARK(systemSpeechEngine)->Unit(benchmark::kMillisecond)->Iterations(orlune::bench::count(3));

} // namespace

BENCHMARK_MAIN();
