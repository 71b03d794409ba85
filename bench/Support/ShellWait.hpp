#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace orlune::bench {

// What `command`, run by the shell, writes on its standard output.
inline std::string output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        out += buffer;
    }
    return out;
}

// Runs `command` in the shell: whether it exited with 0. A step a figure depends on that did
// not run must end the benchmark, not be timed.
[[nodiscard]] inline bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Asks `done` every `step` until it says yes (true) or `timeout` has passed (false).
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                    std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}

} // namespace orlune::bench
