// Key release to text visible in the target: orlune-vesk (beside this benchmark in the build
// folder) in hold mode on the private X server, session bus, accessibility bus and sound server
// of scripts/services; a take spoken into the pipe source at the pace of speech while the
// shortcut is held; the time from the release (sent through XTest from this process) until the
// target shows the text, by the target's own means (Firefox: its page's script writes the text
// area into the title; FeatherPad: its title marks the document changed, so it reads the same
// with the accessibility bus off, where the text is pasted; xterm: the program inside reads the
// first pasted byte; zenity's GTK entry and Qt Assistant's index field: their text as the
// accessibility bus reads it). Goal: under 100 ms with the system speech engine. The figure
// includes the engine's finish, the cleanup and the delivery; each take prints the
// application's own stage stamps (its "latency" log lines) beside its figure, counted from the
// release.

#include "bench/Support/ShellWait.hpp"
#include "bench/Support/SmokeRun.hpp"
#include "bench/delivery/DesktopKeys.hpp"
#include "bench/delivery/FieldReader.hpp"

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
#include <iostream>
#include <memory>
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

// A program started in the background under `sh -c`, killed with its process group.
class Background {
public:
    explicit Background(const std::string& command) {
        std::string line = "exec " + command;
        std::vector<char*> argv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), line.data(),
                                nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawn(&pid_, "/bin/sh", nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
    }
    ~Background() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

bool recording() {
    return !output("pactl list short source-outputs 2>/dev/null").empty();
}

using orlune::bench::DesktopKeys;
using orlune::bench::FieldReader;

struct Target {
    const char* name;
    // The program that must be installed.
    const char* program;
    // The shell command that starts it, given the folder it may use.
    std::string (*command)(const std::filesystem::path& folder);
    // Whether it shows text now; `field` reads its focused field over the accessibility bus.
    bool (*showsText)(const std::filesystem::path& folder, unsigned long window, DesktopKeys& x,
                      FieldReader& field);
    std::chrono::milliseconds settle;
    // Whether it is ready for a take (none: after `settle`).
    bool (*ready)(unsigned long window, DesktopKeys& x);
    // The desktop's accessibility on (insertion where the field takes it) or off (the paste).
    bool accessibility = true;
    // Its field is found over the accessibility bus before the take, to be read back.
    bool readsField = false;
};

bool setAccessibility(bool on) {
    return shell(std::string("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                             "--method org.freedesktop.DBus.Properties.Set org.a11y.Status "
                             "IsEnabled ") +
                 (on ? "'<true>'" : "'<false>'") + " >/dev/null");
}

std::string featherpadCommand(const std::filesystem::path& folder) {
    std::ofstream(folder / "note.txt").close();
    return "env HOME='" + folder.string() + "' XDG_CONFIG_HOME='" + folder.string() +
           "/fp' featherpad --standalone '" + (folder / "note.txt").string() + "'";
}

bool featherpadChanged(const std::filesystem::path&, unsigned long window, DesktopKeys& x,
                       FieldReader&) {
    return x.windowName(window).rfind("*", 0) == 0;
}

const Target kTargets[] = {
    {"firefox-esr", "firefox-esr",
     [](const std::filesystem::path& folder) {
         const auto profile = folder / "profile";
         std::filesystem::create_directories(profile);
         std::ofstream(profile / "user.js")
             << "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                "user_pref(\"browser.aboutwelcome.enabled\", false);\n";
         std::ofstream(folder / "page.html")
             << "<!doctype html><title>loading</title><textarea id=t autofocus></textarea>"
                "<script>t.addEventListener('input', () => { document.title = 'value:' + "
                "t.value; }); window.addEventListener('load', () => { t.focus(); "
                "document.title = 'empty'; });</script>";
         return "env HOME='" + folder.string() +
                "' firefox-esr --no-remote --new-instance "
                "--profile '" +
                profile.string() + "' 'file://" + (folder / "page.html").string() + "'";
     },
     [](const std::filesystem::path&, unsigned long window, DesktopKeys& x, FieldReader&) {
         return x.windowName(window).find("value:") != std::string::npos;
     },
     1000ms,
     // The page names itself once it has focused its text area.
     [](unsigned long window, DesktopKeys& x) {
         return x.windowName(window).rfind("empty", 0) == 0;
     }},
    {"featherpad", "featherpad", featherpadCommand, featherpadChanged, 1500ms, nullptr},
    {"featherpad, accessibility off", "featherpad", featherpadCommand, featherpadChanged, 1500ms,
     nullptr, false},
    {"xterm", "xterm",
     [](const std::filesystem::path& folder) {
         return "xterm -e sh -c \"stty -icanon min 1; dd bs=1 count=1 of='" +
                (folder / "first").string() + "' 2>/dev/null\"";
     },
     [](const std::filesystem::path& folder, unsigned long, DesktopKeys&, FieldReader&) {
         std::error_code error;
         return std::filesystem::file_size(folder / "first", error) > 0;
     },
     1000ms, nullptr},
    {"zenity", "zenity",
     [](const std::filesystem::path&) {
         return std::string("zenity --entry --title=bench --text=Dictate");
     },
     [](const std::filesystem::path&, unsigned long, DesktopKeys&, FieldReader& field) {
         return !field.text().empty();
     },
     1000ms, nullptr, true, true},
    {"assistant", "/usr/lib/qt6/bin/assistant",
     [](const std::filesystem::path& folder) {
         return "env HOME='" + folder.string() + "' XDG_CONFIG_HOME='" + folder.string() +
                "/c' XDG_DATA_HOME='" + folder.string() + "/d' /usr/lib/qt6/bin/assistant";
     },
     [](const std::filesystem::path&, unsigned long, DesktopKeys&, FieldReader& field) {
         return !field.text().empty();
     },
     1500ms, nullptr, true, true},
};

// Feeds the take into the pipe source at the pace it was spoken, 20 ms at a time.
void feedAtSpeechPace(const std::filesystem::path& raw, const char* fifo, int rate, int channels) {
    std::ifstream in(raw, std::ios::binary);
    std::ofstream out(fifo, std::ios::binary);
    const std::size_t chunk = static_cast<std::size_t>(rate / 50 * channels * 2);
    std::vector<char> buffer(chunk);
    const auto start = Clock::now();
    for (int n = 0; in.read(buffer.data(), static_cast<std::streamsize>(chunk)) || in.gcount() > 0;
         ++n) {
        out.write(buffer.data(), in.gcount());
        out.flush();
        std::this_thread::sleep_until(start + (n + 1) * 20ms);
    }
}

double monotonicMs(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// The application's stage stamps after `since`, as "+ms stage" counted from it.
std::string stagesAfter(const std::filesystem::path& log, Clock::time_point since) {
    std::ifstream in(log);
    std::string line;
    std::ostringstream out;
    const double from = monotonicMs(since) - 50.0;
    while (std::getline(in, line)) {
        const auto at = line.find("[latency] debug: at ");
        if (at == std::string::npos) {
            continue;
        }
        const std::string rest = line.substr(at + 20);
        const double ms = std::atof(rest.c_str());
        const auto colon = rest.find(": ");
        if (ms < from || colon == std::string::npos) {
            continue;
        }
        char figure[32];
        std::snprintf(figure, sizeof figure, "%+.1f", ms - monotonicMs(since));
        out << "  " << figure << " ms " << rest.substr(colon + 2) << "\n";
    }
    return out.str();
}

// A spoken take in the pipe source's format.
std::filesystem::path makeSpeech(const std::filesystem::path& folder) {
    const char* format = std::getenv("ORLUNE_PULSE_FIFO_FORMAT");
    std::string rate = "16000";
    std::string channels = "1";
    if (format != nullptr) {
        const std::string f(format);
        const auto a = f.find(':');
        const auto b = f.find(':', a + 1);
        rate = f.substr(a + 1, b - a - 1);
        channels = f.substr(b + 1);
    }
    const auto wav = folder / "speech.wav";
    const auto raw = folder / "speech.raw";
    if (!shell("espeak-ng -w '" + wav.string() + "' 'go forward ten meters' && sox '" +
               wav.string() + "' -t raw -e signed -b 16 -r " + rate + " -c " + channels + " '" +
               raw.string() + "' pad 0.5 1")) {
        return {};
    }
    return raw;
}

void BM_KeyReleaseToTextVisible(benchmark::State& state) {
    const Target& target = kTargets[state.range(0)];
    state.SetLabel(target.name);
    const char* fifo = std::getenv("ORLUNE_PULSE_FIFO");
    if (std::getenv("DISPLAY") == nullptr || fifo == nullptr ||
        std::getenv("ORLUNE_ATSPI_READY") == nullptr) {
        state.SkipWithError("run inside scripts/services (x11, keyring, pulseaudio, atspi)");
        return;
    }
    if (output(std::string("command -v ") + target.program).empty()) {
        state.SkipWithError("target not installed (scripts/install-deps)");
        return;
    }
    if (const char* bus = std::getenv("ORLUNE_TEST_DBUS_ADDRESS")) {
        setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
    }
    DesktopKeys x;
    if (!x.connected()) {
        state.SkipWithError("no X display");
        return;
    }
    // Set before the target starts: a toolkit looks at it when it starts.
    if (!setAccessibility(target.accessibility)) {
        state.SkipWithError("the accessibility bus could not be switched");
        return;
    }
    struct Restore {
        // Best effort: the next row sets it again anyway.
        ~Restore() { static_cast<void>(setAccessibility(true)); }
    } restore;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("orlune-delivery-" + std::to_string(::getpid()));
    const auto config = root / "config" / "dev.eriverizav.ori";
    std::filesystem::create_directories(config);
    std::ofstream(config / "settings.json") << "{\"orlune.settings.hotkey.mode\":\"hold\"}";
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    const auto speech = makeSpeech(root);
    if (speech.empty()) {
        state.SkipWithError("espeak-ng or sox could not make the spoken take");
        std::filesystem::remove_all(root);
        return;
    }
    int rate = 16000;
    int channels = 1;
    if (const char* format = std::getenv("ORLUNE_PULSE_FIFO_FORMAT")) {
        const std::string f(format);
        const auto a = f.find(':');
        const auto b = f.find(':', a + 1);
        rate = std::atoi(f.substr(a + 1, b - a - 1).c_str());
        channels = std::atoi(f.substr(b + 1).c_str());
    }
    const std::string orlune =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orlune-vesk").string();
    auto app = std::make_unique<Background>("'" + orlune + "' > '" +
                                            (root / "orlune.log").string() + "' 2>&1");
    if (!waitFor(
            [&] {
                return output("grep -c 'ready; ' '" + (root / "orlune.log").string() +
                              "' 2>/dev/null")
                           .rfind('0', 0) != 0;
            },
            60s)) {
        state.SkipWithError("orlune-vesk did not report ready");
        app.reset();
        std::filesystem::remove_all(root);
        return;
    }
    int run = 0;
    for (auto _ : state) {
        const auto folder = root / (std::string(target.name) + std::to_string(run++));
        std::filesystem::create_directories(folder);
        Background window(target.command(folder));
        unsigned long id = 0;
        waitFor(
            [&] {
                const std::string found = output("xdotool search --onlyvisible --pid " +
                                                 std::to_string(window.pid()) + " 2>/dev/null");
                id = found.empty() ? 0 : std::stoul(found);
                return id != 0;
            },
            60s);
        if (target.ready != nullptr) {
            waitFor([&] { return target.ready(id, x); }, 60s);
        }
        std::this_thread::sleep_for(target.settle);
        if (!shell("xdotool windowfocus --sync " + std::to_string(id))) {
            state.SkipWithError("xdotool could not focus the target");
            break;
        }
        std::this_thread::sleep_for(500ms);
        FieldReader field(window.pid());
        // Found before the take, so the reading costs nothing of the figure.
        if (target.readsField) {
            waitFor([&] { return field.found(); }, 20s);
        }

        x.shortcut(true);
        waitFor(recording, 60s);
        feedAtSpeechPace(speech, fifo, rate, channels);
        std::this_thread::sleep_for(300ms);
        x.shortcut(false);
        const auto released = Clock::now();
        const bool shown = waitFor([&] { return target.showsText(folder, id, x, field); }, 30s,
                                   std::chrono::milliseconds(1));
        const auto seen = Clock::now();
        if (!shown) {
            state.SkipWithError("the text never showed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(seen - released).count());
        // The application's stamps are written by then or a moment later.
        std::this_thread::sleep_for(300ms);
        std::cout << target.name << ": "
                  << std::chrono::duration<double, std::milli>(seen - released).count()
                  << " ms from the release to the text in the target; stages:\n"
                  << stagesAfter(root / "orlune.log", released) << std::flush;
        // The next take starts once this one has ended.
        waitFor([] { return !recording(); }, 30s);
        std::this_thread::sleep_for(500ms);
    }
    app.reset();
    std::filesystem::remove_all(root);
}

BENCHMARK(BM_KeyReleaseToTextVisible)
    ->DenseRange(0, static_cast<int>(std::size(kTargets)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(orlune::bench::count(5))
    ->UseManualTime()
    ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    });

} // namespace

BENCHMARK_MAIN();
