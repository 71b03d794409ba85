#include "tests/Acceptance/Harness/Application.hpp"

#include "tests/Acceptance/Harness/FailureArtifacts.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <sys/wait.h>

#include <sstream>

namespace orlune::acceptance {

namespace {

std::string statusText(int status) {
    if (WIFEXITED(status)) {
        return "exited " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "ended";
}

} // namespace

Application::Application(Options options)
    : program_(options.program) {
    failureartifacts::install();
    {
        const testsupport::ScopedEnvironment environment(options.environment);
        child_ = std::make_unique<testsupport::PipedChild>(options.program, options.arguments);
    }
    pid_ = child_->pid();
    reporter_ = failureartifacts::addReporter([this] {
        poll();
        std::ostringstream out;
        out << program_ << " (pid " << pid_ << ") printed:\n";
        for (const std::string& line : lines_) {
            out << "  " << line << "\n";
        }
        return out.str();
    });
}

Application::~Application() {
    failureartifacts::removeReporter(reporter_);
}

void Application::poll() {
    child_->readLines(
        std::chrono::steady_clock::now() + 5ms,
        [this](const std::string& line) { lines_.push_back(line); }, 0);
}

bool Application::waitForLine(const std::string& text, std::chrono::milliseconds timeout) {
    std::size_t checked = 0;
    return desktoptest::spinUntil(
        [&] {
            poll();
            for (; checked < lines_.size(); ++checked) {
                if (lines_[checked].find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        timeout);
}

std::optional<int> Application::waitForExit(std::chrono::milliseconds timeout) {
    std::optional<int> status;
    desktoptest::spinUntil(
        [&] {
            poll();
            status = child_->exited();
            return status.has_value();
        },
        timeout);
    if (status) {
        poll();
        lines_.push_back("(" + statusText(*status) + ")");
    }
    return status;
}

Element Application::accessible(std::chrono::milliseconds timeout) const {
    return waitForApplication(pid_, timeout);
}

std::optional<screen::Window> Application::window(const std::optional<std::string>& title,
                                                  std::chrono::milliseconds timeout) const {
    std::optional<screen::Window> found;
    desktoptest::spinUntil(
        [&] {
            found = screen::findWindow(pid_, title);
            return found.has_value();
        },
        timeout);
    return found;
}

bool Application::focus(const std::optional<std::string>& title) const {
    const std::optional<screen::Window> target = window(title);
    return target && screen::focus(target->id);
}

std::string Application::readText(const Match& match, std::chrono::milliseconds timeout) const {
    const Element app = accessible(timeout);
    std::string text;
    desktoptest::spinUntil(
        [&] {
            text = find(app, match).text();
            return !text.empty();
        },
        timeout);
    return text;
}

VeskApplication::VeskApplication(const std::filesystem::path& home,
                                 std::vector<std::string> arguments)
    : home_(home) {
    process_ = std::make_unique<Application>(Application::Options{
        .program = ORLUNE_VESK_BINARY,
        .arguments = std::move(arguments),
        .environment = folders(),
    });
}

std::vector<testsupport::ScopedEnvironment::Change> VeskApplication::folders() const {
    return {{"XDG_DATA_HOME", (home_ / "data").string()},
            {"XDG_CONFIG_HOME", (home_ / "config").string()},
            {"XDG_CACHE_HOME", (home_ / "cache").string()},
            {"QT_QPA_PLATFORM", "xcb"}};
}

bool VeskApplication::waitReady(std::chrono::milliseconds timeout) {
    return process_->waitForLine("orlune-vesk: ready;", timeout);
}

std::optional<int> VeskApplication::runAgain(const std::vector<std::string>& arguments,
                                             std::chrono::milliseconds timeout) {
    Application second(Application::Options{
        .program = ORLUNE_VESK_BINARY,
        .arguments = arguments,
        .environment = folders(),
    });
    const std::optional<int> status = second.waitForExit(timeout);
    if (!status || !WIFEXITED(*status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(*status);
}

Application::Options textWindow(const std::string& title) {
    return Application::Options{
        .program = ORLUNE_TEST_TEXT_WINDOW,
        .arguments = {title},
        .environment = {{"QT_QPA_PLATFORM", "xcb"}},
    };
}

} // namespace orlune::acceptance
