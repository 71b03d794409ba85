#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlune::testsupport {

// A helper program run with its standard output on a pipe: the test reads its lines while it
// runs (a crash writer acknowledging each save) and may kill it at any moment. A child still
// running when the object goes is killed and reaped.
class PipedChild {
public:
    using Clock = std::chrono::steady_clock;

    // Starts `program` with `arguments` (not counting the program itself) and this process's
    // environment. Throws std::runtime_error when it cannot be started.
    PipedChild(const std::string& program, const std::vector<std::string>& arguments);
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;
    ~PipedChild();

    // Hands every whole line read to `onLine` until `deadline` passes (without one: until the
    // pipe closes), or until at least `enough` lines came when `enough` is above 0 (one read
    // may bring several). Returns the number of lines handed over.
    int readLines(std::optional<Clock::time_point> deadline,
                  const std::function<void(const std::string&)>& onLine, int enough = 0);

    // Sends SIGKILL and waits for the child; returns its wait status.
    int killAndWait();
    // The child's wait status once it has ended by itself, without waiting.
    std::optional<int> exited();

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int readEnd_ = -1;
    std::string buffer_;
};

} // namespace orlune::testsupport
