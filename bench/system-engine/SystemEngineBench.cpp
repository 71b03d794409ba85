// Real-time factor of the system speech engine's whole-file transcriber on a 60 s speech file,
// against Debian's own pocketsphinx_continuous on the same file, with the two transcripts
// compared word by word.

#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"
#include "bench/Support/SmokeRun.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace orlune;

constexpr double kSeconds = 60.0;

// Runs a program (no shell) and returns its standard output; throws when it fails.
std::string run(const std::vector<std::string>& argv) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error(argv[0] + " failed");
    }
    return out;
}

struct Fixture {
    std::filesystem::path folder;
    std::filesystem::path wav;

    Fixture() {
        char pattern[] = "/tmp/orlune-system-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder = pattern;
        const auto spoken = folder / "spoken.wav";
        const std::string text =
            "The meeting moved to Thursday at ten in the morning. Please send the report to the "
            "team before noon, and remember to book the large room on the second floor. We "
            "should review the budget, the hiring plan and the schedule for the next release. "
            "After lunch I will call the customer about the delivery date and the open "
            "questions on the contract. Then we can go forward with the design and test the "
            "new version on Friday. ";
        std::string script;
        for (int i = 0; i < 4; ++i) {
            script += text;
        }
        run({"espeak-ng", "-s", "150", "-w", spoken.string(), script});
        wav = folder / "speech60.wav";
        run({"sox", spoken.string(), "-r", "16000", "-c", "1", "-b", "16", wav.string(), "pad", "0",
             "60", "trim", "0", std::to_string(kSeconds)});
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

struct Results {
    std::string ours;
    std::string debian;
    double oursSeconds = 0;
    double debianSeconds = 0;
};

Results& results() {
    static Results r;
    return r;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> list;
    for (std::string w; in >> w;) {
        list.push_back(w);
    }
    return list;
}

// Word edit distance between two transcripts.
std::size_t editDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

void systemAudioFileTranscriber(benchmark::State& state) {
    const PocketSphinxRuntime runtime;
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        results().ours =
            SystemAudioFileTranscriber::transcribeBlocking(runtime, fixture().wav, "en-US", stop);
        results().oursSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["rtf"] = results().oursSeconds / kSeconds;
    }
}

void debianPocketsphinxContinuous(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string out = run(
            {"pocketsphinx_continuous", "-infile", fixture().wav.string(), "-logfn", "/dev/null"});
        results().debianSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string joined;
        for (const std::string& w : words(out)) {
            joined += (joined.empty() ? "" : " ") + w;
        }
        results().debian = joined;
        state.counters["rtf"] = results().debianSeconds / kSeconds;
    }
}

BENCHMARK(systemAudioFileTranscriber)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(orlune::bench::count(3));
BENCHMARK(debianPocketsphinxContinuous)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(orlune::bench::count(3));

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const double length = AudioFileDurationReader::read(fixture().wav).toSeconds();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Results& r = results();
    if (r.oursSeconds > 0 && r.debianSeconds > 0) {
        const auto ours = words(r.ours);
        const auto debian = words(r.debian);
        const double distance = static_cast<double>(editDistance(ours, debian));
        std::printf("speech file: %.1f s\n", length);
        std::printf("real-time factor: ours %.3f, pocketsphinx_continuous %.3f, ratio %.2f\n",
                    r.oursSeconds / kSeconds, r.debianSeconds / kSeconds,
                    r.oursSeconds / r.debianSeconds);
        std::printf("transcripts: %zu and %zu words, word difference %.1f%% of Debian's\n",
                    ours.size(), debian.size(),
                    debian.empty() ? 0.0 : 100.0 * distance / static_cast<double>(debian.size()));
        std::printf("ours:   %s\ndebian: %s\n", r.ours.c_str(), r.debian.c_str());
    }
    return 0;
}
