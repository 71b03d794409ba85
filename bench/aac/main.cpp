// Encoding 60 s of 16 kHz mono through the recording writer, against the ffmpeg command-line
// AAC encoder on the same samples at the same bit rate. The ratio counter is writer time over
// ffmpeg time (below 1: the writer is faster; ffmpeg's time includes starting the process).

#include "OrluneSpeech/Audio/AacFileWriter.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "bench/Support/SmokeRun.hpp"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace orlune;

constexpr double kSeconds = 60;
constexpr std::uint32_t kRate = 16000;
constexpr std::uint32_t kBufferFrames = 4096;

// A voice-like test signal: a gliding tone with a little noise, in tap-sized buffers.
std::vector<PCMBuffer> input() {
    std::vector<PCMBuffer> buffers;
    const auto total = static_cast<std::uint32_t>(kSeconds * kRate);
    std::uint32_t seed = 1;
    for (std::uint32_t start = 0; start < total; start += kBufferFrames) {
        const std::uint32_t n = std::min(kBufferFrames, total - start);
        auto buffer = PCMBuffer::make(AacFileWriter::processingFormat(), n);
        buffer->setFrameLength(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(start + i) / kRate;
            seed = seed * 1664525U + 1013904223U;
            const double noise = (static_cast<double>(seed >> 8) / (1U << 24) - 0.5) * 0.02;
            buffer->floatChannel(0)[i] = static_cast<float>(
                0.3 * std::sin(2 * std::numbers::pi * (200 + 50 * std::sin(t)) * t) + noise);
        }
        buffers.push_back(std::move(*buffer));
    }
    return buffers;
}

class Scratch {
public:
    Scratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/bench-aac.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder");
        }
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

double writerSeconds(const std::vector<PCMBuffer>& buffers, const std::filesystem::path& out) {
    LiveAudioTap tap;
    const auto begin = std::chrono::steady_clock::now();
    tap.begin(out);
    for (const PCMBuffer& buffer : buffers) {
        tap.append(buffer);
    }
    if (!tap.finish(false)) {
        throw std::runtime_error("the writer failed");
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double ffmpegSeconds(const std::filesystem::path& raw, const std::filesystem::path& out) {
    const std::string bitRate = std::to_string(AacFileWriter::kBitRate);
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel",  "error", "-y",
                                     "-f",     "f32le",    "-ar",        "16000", "-ac",
                                     "1",      "-i",       raw.string(), "-c:a",  "aac",
                                     "-b:a",   bitRate,    out.string()};
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, args.data(), environ) != 0) {
        throw std::runtime_error("cannot start ffmpeg");
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("ffmpeg failed");
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_WriterVersusFfmpeg(benchmark::State& state) {
    const std::vector<PCMBuffer> buffers = input();
    const Scratch scratch;
    const std::filesystem::path raw = scratch.path() / "input.f32";
    {
        std::ofstream file(raw, std::ios::binary);
        for (const PCMBuffer& buffer : buffers) {
            file.write(reinterpret_cast<const char*>(buffer.floatChannel(0).data()),
                       static_cast<std::streamsize>(buffer.frameLength() * sizeof(float)));
        }
    }
    double writerTotal = 0;
    double ffmpegTotal = 0;
    for (auto _ : state) {
        const double writer = writerSeconds(buffers, scratch.path() / "writer.m4a");
        const double ffmpeg = ffmpegSeconds(raw, scratch.path() / "ffmpeg.m4a");
        writerTotal += writer;
        ffmpegTotal += ffmpeg;
        state.SetIterationTime(writer);
    }
    state.counters["writer_s"] = writerTotal / static_cast<double>(state.iterations());
    state.counters["ffmpeg_s"] = ffmpegTotal / static_cast<double>(state.iterations());
    state.counters["ratio"] = writerTotal / ffmpegTotal;
    state.counters["audio_s"] = kSeconds;
}

BENCHMARK(BM_WriterVersusFfmpeg)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(orlune::bench::count(5));

} // namespace

BENCHMARK_MAIN();
