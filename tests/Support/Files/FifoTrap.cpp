#include "tests/Support/Files/FifoTrap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace orlune::testsupport {

namespace {

// Far above what a loaded sanitizer build needs for a non-blocking open and a refusal.
constexpr auto kGenerousWait = std::chrono::seconds(20);

} // namespace

FifoTrap::FifoTrap(std::filesystem::path path)
    : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make the FIFO " + path_.string());
    }
}

bool FifoTrap::returnsWithoutAWriter(const std::function<void()>& read) const {
    std::packaged_task<void()> task([&read] {
        try {
            read();
        } catch (...) {
            // What the reader throws is the caller's to check; here only returning counts.
        }
    });
    std::future<void> done = task.get_future();
    std::thread reader(std::move(task));
    const bool returned = done.wait_for(kGenerousWait) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // A writer that opens and closes at once gives a blocked reader its end of file.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    reader.join();
    return returned;
}

} // namespace orlune::testsupport
