#pragma once

#include "Core/Async/Handle.hpp"
#include "tests/Support/Process/PipedChild.hpp"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlune::desktoptest {

using namespace std::chrono_literals;

// The private X server, session bus and accessibility bus are running.
bool desktopAvailable();
bool servicesRequired();

// Runs Qt's loop until `done` holds or `timeout` passes; returns whether it held.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);
// Runs Qt's loop for `duration` (only where a real component leaves nothing to wait for).
void spinFor(std::chrono::milliseconds duration);

// Runs the task's handle to its end on Qt's loop and returns its value.
template <typename T>
T finish(Handle<T> handle, std::chrono::milliseconds timeout = 30s) {
    EXPECT_TRUE(spinUntil([&] { return handle.done(); }, timeout));
    return handle.get();
}

// Gives the keyboard focus back to the window under the pointer (X11's PointerRoot), so a test
// that moved it away leaves the server as it found it.
void resetFocus();

// Runs xdotool with these arguments; returns its exit status.
int xdotool(const std::vector<std::string>& arguments);

// The test window program: one focused text field, its contents reported line by line.
class TextWindow {
public:
    struct Options {
        std::string title = "field";
        // Exposes its widgets on the accessibility bus.
        bool accessible = true;
        // With `accessible`: only when the desktop asks for it (as an application started from
        // the menu does), not forced on.
        bool followsDesktop = false;
        // The accessible field accepts an insertion and changes nothing.
        bool ignoresInsertion = false;
        // The field takes no paste.
        bool readOnly = false;
        // A paste shows this long after its keys.
        std::chrono::milliseconds pasteDelay{0};
    };

    explicit TextWindow(Options options);

    // Waits until the window is shown and focused.
    bool waitReady();
    // Waits until the field holds `text`.
    bool waitForText(const std::string& text, std::chrono::milliseconds timeout = 20s);
    // Reads what arrived without waiting.
    void poll();

    std::uint32_t windowId() const { return window_; }
    pid_t pid() const { return pid_; }
    const std::string& text() const { return text_; }
    // Gives the window the keyboard focus.
    void focus() const;

private:
    std::unique_ptr<testsupport::PipedChild> child_;
    std::uint32_t window_ = 0;
    pid_t pid_ = 0;
    std::string text_;
};

// A program nobody here wrote (zenity, FeatherPad, xterm, Firefox) on the private display and
// session bus, so that it sees the accessibility bus as the desktop has it; its standard output
// is read by the test. Killed when the object goes.
class ForeignWindow {
public:
    ForeignWindow(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& environment = {});

    // Waits until a visible window of the program's process is shown, then focuses it.
    bool waitReady(std::chrono::milliseconds timeout = 60s);
    std::uint32_t windowId() const { return window_; }
    pid_t pid() const { return child_->pid(); }
    void focus() const;
    // The program's output lines so far (waits up to `timeout` for at least one more).
    const std::vector<std::string>& output(std::chrono::milliseconds timeout = 0ms);

private:
    std::unique_ptr<testsupport::PipedChild> child_;
    std::uint32_t window_ = 0;
    std::vector<std::string> lines_;
};

// Firefox with a fresh profile under `folder`, showing a page with one focused text area whose
// own script writes the area's value into the page title ("value:<text>").
std::unique_ptr<ForeignWindow> firefoxWithTextArea(const std::filesystem::path& folder);
// Waits until that page is loaded and its text area has the focus.
bool waitForFirefoxPage(const ForeignWindow& firefox, std::chrono::milliseconds timeout = 60s);
// What that page's script last reported; none before any input.
std::optional<std::string> firefoxTextAreaValue(const ForeignWindow& firefox);

// orlune-vesk itself as a user starts it, with its folders under `home` (settings written there
// first as a JSON object of keys and JSON values; this process's XDG folders point there too,
// so a test opens the same library) and its standard error in the lines read.
class OrluneProcess {
public:
    explicit OrluneProcess(const std::filesystem::path& home,
                           const std::vector<std::pair<std::string, std::string>>& settings = {});

    // Waits for the line that says the shortcut works.
    bool waitReady();
    // Reads what it printed since (waits up to `timeout` for a line).
    const std::vector<std::string>& lines(std::chrono::milliseconds timeout = 0ms);
    // Waits for a printed line that contains `part`; returns it.
    std::optional<std::string> waitForLine(const std::string& part,
                                           std::chrono::milliseconds timeout = 60s);
    // Runs "orlune-vesk <option>" beside it, as a desktop shortcut does; returns its status.
    static int command(const std::string& option);

private:
    std::unique_ptr<testsupport::PipedChild> child_;
    std::vector<std::string> lines_;
    std::size_t searched_ = 0;
};

// Whether the sound server has a recording stream (an application's microphone is open).
bool recording();

// Runs a command and returns its standard output.
std::string commandOutput(const std::string& command);

} // namespace orlune::desktoptest

// Skips without the desktop services, or fails when services are required.
#define ORLUNE_REQUIRE_DESKTOP()                                                                   \
    do {                                                                                           \
        if (!::orlune::desktoptest::desktopAvailable()) {                                          \
            if (::orlune::desktoptest::servicesRequired()) {                                       \
                FAIL() << "the private X server, session bus or accessibility bus is missing";     \
            }                                                                                      \
            GTEST_SKIP() << "no private desktop services (DISPLAY, ORLUNE_TEST_DBUS_ADDRESS)";     \
        }                                                                                          \
    } while (false)
