#pragma once

#include "Core/Base/FileDescriptor.hpp"

#include <chrono>
#include <filesystem>

namespace orlune {

// An exclusive advisory lock (flock) on a lock file, for files that several processes of this
// user change. The file is made 0600 with O_NOFOLLOW (a link planted in its place is refused),
// and the lock is waited for without blocking, up to a deadline, since the other process may hang
// while it holds it. Released and closed when the object goes; move-only. Two opens of one file
// exclude each other even inside one process.
class FileLock {
public:
    // Throws std::system_error when the file cannot be opened or the lock is not had within
    // `wait` (EWOULDBLOCK).
    static FileLock acquire(const std::filesystem::path& file, std::chrono::milliseconds wait);

    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&&) noexcept;
    ~FileLock();

private:
    explicit FileLock(FileDescriptor fd)
        : fd_(std::move(fd)) {}
    void release();

    FileDescriptor fd_;
};

} // namespace orlune
