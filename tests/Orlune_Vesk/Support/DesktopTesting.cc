#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

extern char** environ;

namespace orlune::desktoptest {

bool desktopAvailable() {
    return std::getenv("DISPLAY") != nullptr &&
           std::getenv("ORLUNE_TEST_DBUS_ADDRESS") != nullptr &&
           std::getenv("ORLUNE_ATSPI_READY") != nullptr;
}

bool servicesRequired() {
    return std::getenv("ORLUNE_REQUIRE_SERVICES") != nullptr;
}

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void spinFor(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    spinUntil([&] { return std::chrono::steady_clock::now() > deadline; }, duration + 1s);
}

void resetFocus() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            XCB_CURRENT_TIME);
        // A round trip, so the request is done before the test goes on.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_disconnect(connection);
}

int xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // The loop keeps running: xdotool may wait for this process (a paste pulls its clipboard).
    spinUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20s);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// The environment the window starts with.
std::vector<testsupport::ScopedEnvironment::Change> windowEnvironment(bool accessible,
                                                                      bool followsDesktop) {
    if (accessible && followsDesktop) {
        return {{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::nullopt}};
    }
    if (accessible) {
        return {{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
    }
    // No session bus, so no accessibility bus: the window exposes nothing.
    return {{"QT_QPA_PLATFORM", "xcb"},
            {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::nullopt},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlune-no-bus"},
            {"AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/orlune-no-bus"}};
}

} // namespace

TextWindow::TextWindow(Options options) {
    const testsupport::ScopedEnvironment environment(
        windowEnvironment(options.accessible, options.followsDesktop));
    std::vector<std::string> arguments{options.title};
    if (options.ignoresInsertion) {
        arguments.emplace_back("--ignores-insertion");
    }
    if (options.readOnly) {
        arguments.emplace_back("--read-only");
    }
    if (options.pasteDelay.count() > 0) {
        arguments.emplace_back("--paste-delay");
        arguments.emplace_back(std::to_string(options.pasteDelay.count()));
    }
    child_ = std::make_unique<testsupport::PipedChild>(ORLUNE_TEST_TEXT_WINDOW, arguments);
}

void TextWindow::poll() {
    child_->readLines(
        std::chrono::steady_clock::now() + 5ms,
        [this](const std::string& line) {
            if (line.rfind("ready ", 0) == 0) {
                std::istringstream in(line.substr(6));
                unsigned long long id = 0;
                int pid = 0;
                in >> id >> pid;
                window_ = static_cast<std::uint32_t>(id);
                pid_ = pid;
            } else if (line.rfind("text ", 0) == 0) {
                text_ = line.substr(5);
            } else if (line == "text") {
                text_.clear();
            }
        },
        0);
}

bool TextWindow::waitReady() {
    return spinUntil(
        [this] {
            poll();
            return window_ != 0;
        },
        30s);
}

bool TextWindow::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
    return spinUntil(
        [this, &text] {
            poll();
            return text_ == text;
        },
        timeout);
}

void TextWindow::focus() const {
    xdotool({"windowfocus", "--sync", std::to_string(window_)});
}

OrluneProcess::OrluneProcess(const std::filesystem::path& home,
                             const std::vector<std::pair<std::string, std::string>>& settings) {
    const std::filesystem::path config = home / "config" / "dev.eriverizav.ori";
    std::filesystem::create_directories(config);
    std::filesystem::permissions(home / "config", std::filesystem::perms::owner_all);
    std::filesystem::permissions(config, std::filesystem::perms::owner_all);
    if (!settings.empty()) {
        std::string json = "{";
        for (const auto& [key, value] : settings) {
            json += (json.size() > 1 ? ",\"" : "\"") + key + "\":" + value;
        }
        json += "}";
        const auto file = config / "settings.json";
        std::ofstream(file) << json;
        std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
    }
    // Kept in this process too, so the test opens the same library.
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    // Its log (the insertion outcomes) goes to standard error where there is no journal.
    child_ = std::make_unique<testsupport::PipedChild>(
        "/bin/sh",
        std::vector<std::string>{"-c", std::string("exec '") + ORLUNE_VESK_BINARY + "' 2>&1"});
}

bool OrluneProcess::waitReady() {
    return waitForLine("ready; ").has_value();
}

const std::vector<std::string>& OrluneProcess::lines(std::chrono::milliseconds timeout) {
    child_->readLines(
        std::chrono::steady_clock::now() + timeout,
        [this](const std::string& line) { lines_.push_back(line); }, 1);
    return lines_;
}

std::optional<std::string> OrluneProcess::waitForLine(const std::string& part,
                                                      std::chrono::milliseconds timeout) {
    std::optional<std::string> found;
    spinUntil(
        [&] {
            lines(20ms);
            for (; searched_ < lines_.size(); ++searched_) {
                if (lines_[searched_].find(part) != std::string::npos) {
                    found = lines_[searched_++];
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

int OrluneProcess::command(const std::string& option) {
    return std::system((std::string("'") + ORLUNE_VESK_BINARY + "' " + option).c_str());
}

std::unique_ptr<ForeignWindow> firefoxWithTextArea(const std::filesystem::path& folder) {
    const std::filesystem::path profile = folder / "firefox-profile";
    std::filesystem::create_directories(profile);
    // No first-run pages or questions in front of the test page.
    std::ofstream(profile / "user.js")
        << "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
           "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
           "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
           "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
           "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
           "user_pref(\"app.update.enabled\", false);\n";
    const std::filesystem::path page = folder / "page.html";
    std::ofstream(page) << "<!doctype html><html><head><title>loading</title></head><body>"
                           "<textarea id=\"t\" autofocus rows=\"4\" cols=\"40\"></textarea>"
                           "<script>const t = document.getElementById('t');"
                           "t.addEventListener('input', () => { document.title = 'value:' + "
                           "t.value; }); window.addEventListener('load', () => { t.focus(); "
                           "document.title = 'empty'; });"
                           "</script></body></html>";
    return std::make_unique<ForeignWindow>(
        "firefox-esr",
        std::vector<std::string>{"--no-remote", "--new-instance", "--profile", profile.string(),
                                 "file://" + page.string()},
        std::vector<std::pair<std::string, std::string>>{{"HOME", folder.string()}});
}

bool waitForFirefoxPage(const ForeignWindow& firefox, std::chrono::milliseconds timeout) {
    const std::string command = "xdotool getwindowname " + std::to_string(firefox.windowId());
    // Until the page is in, the address bar holds the focus; the page names itself "empty"
    // once it has focused its text area.
    const bool loaded =
        spinUntil([&] { return commandOutput(command).rfind("empty", 0) == 0; }, timeout);
    if (loaded) {
        spinFor(1s);
    }
    return loaded;
}

std::optional<std::string> firefoxTextAreaValue(const ForeignWindow& firefox) {
    std::string title =
        commandOutput("xdotool getwindowname " + std::to_string(firefox.windowId()));
    const std::string marker = "value:";
    const std::size_t start = title.find(marker);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    title = title.substr(start + marker.size());
    // The window title ends with " — Mozilla Firefox".
    const std::size_t end = title.rfind(" \u2014 ");
    return end == std::string::npos ? title : title.substr(0, end);
}

bool recording() {
    return !commandOutput("pactl list short source-outputs 2>/dev/null").empty();
}

std::string commandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe) {
        return out;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        out += buffer;
    }
    return out;
}

ForeignWindow::ForeignWindow(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::pair<std::string, std::string>>& environment) {
    std::vector<testsupport::ScopedEnvironment::Change> changes{
        {"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::nullopt}};
    for (const auto& [name, value] : environment) {
        changes.push_back({name, value});
    }
    const testsupport::ScopedEnvironment scoped(changes);
    std::string path = commandOutput("command -v '" + program + "'");
    while (!path.empty() && path.back() == '\n') {
        path.pop_back();
    }
    child_ = std::make_unique<testsupport::PipedChild>(path.empty() ? program : path, arguments);
}

bool ForeignWindow::waitReady(std::chrono::milliseconds timeout) {
    const std::string search =
        "xdotool search --onlyvisible --pid " + std::to_string(pid()) + " 2>/dev/null | head -n1";
    const bool found = spinUntil(
        [&] {
            const std::string id = commandOutput(search);
            window_ = id.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(id));
            return window_ != 0;
        },
        timeout);
    if (found) {
        // Give the toolkit a moment to map and register before the focus moves in.
        spinFor(300ms);
        focus();
    }
    return found;
}

void ForeignWindow::focus() const {
    xdotool({"windowfocus", "--sync", std::to_string(window_)});
}

const std::vector<std::string>& ForeignWindow::output(std::chrono::milliseconds timeout) {
    child_->readLines(
        std::chrono::steady_clock::now() + timeout,
        [this](const std::string& line) { lines_.push_back(line); }, 1);
    return lines_;
}

} // namespace orlune::desktoptest
