#pragma once

#include "Core/Base/FileDescriptor.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orlune {

// One complete instance per data folder: an exclusive lock on "instance.lock" inside it, held
// for the life of the process and let go by the kernel however it ends. It guards the library
// whether or not a session bus exists (two desktops' sessions, a bus that failed to start).
class InstanceLock {
public:
    // Locks `folder` (made private if missing). None when another process holds the lock;
    // `problem` then stays empty. A folder or file that cannot be opened is no proof of a
    // second instance: the lock is given as none with `problem` saying why.
    static std::optional<InstanceLock> acquire(const std::filesystem::path& folder,
                                               std::string& problem);

private:
    explicit InstanceLock(FileDescriptor fd)
        : fd_(std::move(fd)) {}

    FileDescriptor fd_;
};

} // namespace orlune
