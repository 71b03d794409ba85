#pragma once

#include "tests/Acceptance/Harness/Accessible.hpp"
#include "tests/Acceptance/Harness/Screen.hpp"
#include "tests/Support/Process/PipedChild.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::acceptance {

// A program a journey starts on the private desktop (the application under test, a test window
// or a foreign application such as an editor or a terminal), with this process's environment
// and session bus plus `environment`; its standard output is read line by line. Ended (killed)
// with the object. While it lives, a failing test's report shows its output.
class Application {
public:
    struct Options {
        std::string program;
        std::vector<std::string> arguments;
        // Set (a value) or removed (nullopt) for the program only.
        std::vector<testsupport::ScopedEnvironment::Change> environment;
    };

    explicit Application(Options options);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    pid_t pid() const { return pid_; }
    const std::string& program() const { return program_; }

    // Reads what the program printed until now.
    void poll();
    const std::vector<std::string>& lines() const { return lines_; }
    // Waits for a line holding `text`.
    bool waitForLine(const std::string& text, std::chrono::milliseconds timeout = 60s);
    // The exit status once the program ended by itself (waited for up to `timeout`).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = 30s);

    // Its application on the accessibility bus, waited for.
    Element accessible(std::chrono::milliseconds timeout = 60s) const;
    // Its first mapped window (with this title when given), waited for.
    std::optional<screen::Window> window(const std::optional<std::string>& title = {},
                                         std::chrono::milliseconds timeout = 30s) const;
    // Gives its window the keyboard focus.
    bool focus(const std::optional<std::string>& title = {}) const;
    // The text of the first object matching `match` in its tree, waited for until it is not
    // empty; empty when nothing matched in time. How a journey reads back what a foreign
    // application shows.
    std::string readText(const Match& match, std::chrono::milliseconds timeout = 30s) const;

private:
    std::string program_;
    std::unique_ptr<testsupport::PipedChild> child_;
    pid_t pid_ = 0;
    std::vector<std::string> lines_;
    std::size_t reporter_ = 0;
};

// orlune-vesk as built, with its data, configuration and cache folders under `home` (home/data,
// home/config, home/cache) on the private desktop.
class VeskApplication {
public:
    explicit VeskApplication(const std::filesystem::path& home,
                             std::vector<std::string> arguments = {});

    // Waits for the line that says the shortcut is active (or not).
    bool waitReady(std::chrono::milliseconds timeout = 120s);
    // Runs a second orlune-vesk with the same folders and these arguments; its exit status, or
    // nothing when it did not end within `timeout`.
    std::optional<int> runAgain(const std::vector<std::string>& arguments,
                                std::chrono::milliseconds timeout = 60s);

    Application& process() { return *process_; }
    pid_t pid() const { return process_->pid(); }
    const std::filesystem::path& home() const { return home_; }
    // The environment that points a program at this instance's folders.
    std::vector<testsupport::ScopedEnvironment::Change> folders() const;

private:
    std::filesystem::path home_;
    std::unique_ptr<Application> process_;
};

// The test window program: one text field with the focus, its contents printed on every change.
Application::Options textWindow(const std::string& title);

} // namespace orlune::acceptance
