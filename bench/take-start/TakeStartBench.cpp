// The start of a take and the cost of an idle application, with orlune-vesk (beside this
// benchmark in the build folder) on the private X server, session bus and sound server of
// scripts/services:
// - key press to microphone live: the shortcut pressed, until the sound server lists the
//   application's recording stream (goal under 50 ms; the poll through pactl adds a few ms);
// - the same after a burst of 40 Start+Cancel pairs sent as "orlune-vesk --start/--cancel",
//   with the growth of the application's resident memory over the burst;
// - idle wake-ups per minute: the context switches of every thread of the ready, idle
//   application over 30 s (goal 0).

#include "bench/Support/ShellWait.hpp"
#include "bench/Support/SmokeRun.hpp"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using orlune::bench::output;
using orlune::bench::shell;
using orlune::bench::waitFor;

bool recording() {
    return !output("pactl list short source-outputs 2>/dev/null").empty();
}

// orlune-vesk with folders of its own, ended with SIGTERM (it saves and exits).
class Vesk {
public:
    Vesk() {
        root_ = std::filesystem::temp_directory_path() /
                ("orlune-take-start-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "config" / "dev.eriverizav.ori");
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        if (const char* bus = std::getenv("ORLUNE_TEST_DBUS_ADDRESS")) {
            setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
        }
        binary_ = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orlune-vesk")
                      .string();
        std::string line = "exec '" + binary_ + "' > '" + log().string() + "' 2>&1";
        std::vector<char*> argv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), line.data(),
                                nullptr};
        ::posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv.data(), environ);
    }
    ~Vesk() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::filesystem::remove_all(root_);
    }
    Vesk(const Vesk&) = delete;
    Vesk& operator=(const Vesk&) = delete;

    bool waitReady() {
        return waitFor(
            [&] {
                std::ifstream in(log());
                std::stringstream text;
                text << in.rdbuf();
                return text.str().find("ready; ") != std::string::npos;
            },
            120s);
    }
    // Tells the running application `option`; whether it was told.
    [[nodiscard]] bool command(const std::string& option) const {
        return shell("'" + binary_ + "' " + option + " >/dev/null 2>&1");
    }
    // Resident memory in KiB.
    long residentKib() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::stol(line.substr(6));
            }
        }
        return 0;
    }
    // Context switches of every thread so far.
    long switches() const {
        long total = 0;
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream in(task.path() / "status");
            std::string line;
            while (std::getline(in, line)) {
                if (line.find("ctxt_switches:") != std::string::npos) {
                    total += std::stol(line.substr(line.find(':') + 1));
                }
            }
        }
        return total;
    }

private:
    std::filesystem::path log() const { return root_ / "orlune.log"; }

    std::filesystem::path root_;
    std::string binary_;
    pid_t pid_ = -1;
};

bool servicesRunning(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr || std::getenv("ORLUNE_PULSE_FIFO") == nullptr) {
        state.SkipWithError("run inside scripts/services (x11, pulseaudio)");
        return false;
    }
    return true;
}

// One take's start, measured; then finished and waited out. None when the shortcut could not
// be pressed or the take cancelled.
std::optional<double> pressToLive(Vesk& vesk) {
    const auto pressed = Clock::now();
    if (!shell("xdotool key ctrl+shift+space")) {
        return std::nullopt;
    }
    waitFor(recording, 30s, 1ms);
    const double took = std::chrono::duration<double>(Clock::now() - pressed).count();
    if (!vesk.command("--cancel")) {
        return std::nullopt;
    }
    waitFor([] { return !recording(); }, 30s);
    std::this_thread::sleep_for(300ms);
    return took;
}

void BM_KeyPressToMicrophoneLive(benchmark::State& state) {
    if (!servicesRunning(state)) {
        return;
    }
    Vesk vesk;
    if (!vesk.waitReady()) {
        state.SkipWithError("orlune-vesk did not report ready");
        return;
    }
    for (auto _ : state) {
        const std::optional<double> took = pressToLive(vesk);
        if (!took) {
            state.SkipWithError("the shortcut could not be pressed or the take cancelled");
            break;
        }
        state.SetIterationTime(*took);
    }
}

void BM_MicrophoneLiveAfterStartCancelBurst(benchmark::State& state) {
    if (!servicesRunning(state)) {
        return;
    }
    Vesk vesk;
    if (!vesk.waitReady()) {
        state.SkipWithError("orlune-vesk did not report ready");
        return;
    }
    // The first take's costs are not the burst's.
    if (!pressToLive(vesk)) {
        state.SkipWithError("the shortcut could not be pressed or the take cancelled");
        return;
    }
    const long before = vesk.residentKib();
    for (auto _ : state) {
        bool told = true;
        for (int pair = 0; pair < 40 && told; ++pair) {
            told = vesk.command("--start") && vesk.command("--cancel");
        }
        waitFor([] { return !recording(); }, 30s);
        std::this_thread::sleep_for(2s);
        const std::optional<double> took = told ? pressToLive(vesk) : std::nullopt;
        if (!took) {
            state.SkipWithError("the application could not be told to start and cancel");
            break;
        }
        state.SetIterationTime(*took);
    }
    state.counters["rss_growth_mib"] = static_cast<double>(vesk.residentKib() - before) / 1024.0;
}

void BM_IdleWakeupsPerMinute(benchmark::State& state) {
    if (!servicesRunning(state)) {
        return;
    }
    Vesk vesk;
    if (!vesk.waitReady()) {
        state.SkipWithError("orlune-vesk did not report ready");
        return;
    }
    std::this_thread::sleep_for(10s); // the start-up work ends
    constexpr auto kWindow = 30s;
    double perMinute = 0;
    for (auto _ : state) {
        const long before = vesk.switches();
        std::this_thread::sleep_for(kWindow);
        perMinute = static_cast<double>(vesk.switches() - before) * 60.0 /
                    std::chrono::duration<double>(kWindow).count();
        state.SetIterationTime(std::chrono::duration<double>(kWindow).count());
    }
    state.counters["wakeups_per_minute"] = perMinute;
}

const auto kMax = [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
};

BENCHMARK(BM_KeyPressToMicrophoneLive)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(orlune::bench::count(20))
    ->UseManualTime()
    ->ComputeStatistics("max", kMax);
BENCHMARK(BM_MicrophoneLiveAfterStartCancelBurst)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_IdleWakeupsPerMinute)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
