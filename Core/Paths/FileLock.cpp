#include "Core/Paths/FileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace orlune {

namespace {

// The pause between two tries of a lock another process holds; short, as the holders keep it
// only for one read-modify-write.
constexpr auto kRetryPause = std::chrono::milliseconds(2);

} // namespace

FileLock FileLock::acquire(const std::filesystem::path& file, std::chrono::milliseconds wait) {
    FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        throw std::system_error(errno, std::generic_category());
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int failure = errno;
        if (failure == EINTR) {
            continue;
        }
        if (failure != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            throw std::system_error(failure, std::generic_category());
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    return FileLock(std::move(fd));
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::move(other.fd_);
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    if (fd_.valid()) {
        ::flock(fd_.get(), LOCK_UN);
        fd_ = FileDescriptor();
    }
}

} // namespace orlune
