// Launch to tray ready: the time from starting orlune-vesk (beside this benchmark in the build
// folder) until it reports that its shortcut works, on the private X server and session bus of
// scripts/services (goal: under 500 ms in a release build). Each start gets fresh settings and
// library folders, so it is a first launch; the process is ended before the next.

#include "bench/Support/SmokeRun.hpp"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path application() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orlune-vesk";
}

// Starts the application and waits for its ready line; returns false when it never came.
bool launchOnce(const std::filesystem::path& home) {
    int out[2];
    if (::pipe(out) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    const std::string program = application().string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    bool ready = false;
    if (spawned == 0) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ready && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{out[0], POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) {
                continue;
            }
            char buffer[512];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
            ready = text.find("orlune-vesk: ready") != std::string::npos;
        }
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(out[0]);
    return ready;
}

void BM_LaunchToTrayReady(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no X server (run inside scripts/services: x11.sh)");
        return;
    }
    if (const char* bus = std::getenv("ORLUNE_TEST_DBUS_ADDRESS")) {
        setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
    }
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("orlune-launch-" + std::to_string(::getpid()));
    int run = 0;
    for (auto _ : state) {
        const std::filesystem::path home = root / std::to_string(run++);
        std::filesystem::create_directories(home);
        if (!launchOnce(home)) {
            state.SkipWithError("orlune-vesk did not report ready");
            break;
        }
    }
    std::filesystem::remove_all(root);
}

BENCHMARK(BM_LaunchToTrayReady)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(orlune::bench::count(5))
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
