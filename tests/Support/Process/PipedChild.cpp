#include "tests/Support/Process/PipedChild.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

extern char** environ;

namespace orlune::testsupport {

PipedChild::PipedChild(const std::string& program, const std::vector<std::string>& arguments) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        pid_ = -1;
        throw std::runtime_error("posix_spawn of " + program + " failed");
    }
    readEnd_ = fds[0];
}

PipedChild::~PipedChild() {
    if (pid_ > 0) {
        killAndWait();
    }
    if (readEnd_ >= 0) {
        ::close(readEnd_);
    }
}

int PipedChild::readLines(std::optional<Clock::time_point> deadline,
                          const std::function<void(const std::string&)>& onLine, int enough) {
    int lines = 0;
    for (;;) {
        if (enough > 0 && lines >= enough) {
            return lines;
        }
        int timeout = -1;
        if (deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) {
                return lines;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd pfd{readEnd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, timeout);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return lines;
        }
        char chunk[4096];
        const ssize_t n = ::read(readEnd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return lines;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = buffer_.find('\n')) != std::string::npos) {
            onLine(buffer_.substr(0, end));
            buffer_.erase(0, end + 1);
            ++lines;
        }
    }
}

int PipedChild::killAndWait() {
    if (pid_ <= 0) {
        return 0;
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
}

std::optional<int> PipedChild::exited() {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) {
        return std::nullopt;
    }
    pid_ = -1;
    return status;
}

} // namespace orlune::testsupport
