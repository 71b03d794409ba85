/*
 * Loads a whole file into a string under a byte limit and returns the outcome as a value, with I/O
 * errors turned into a status instead of an exception. The two public readers differ only in the
 * starting folder and in link handling; both go through openAndRead, which opens the name, and
 * then readOpened, which checks and reads the descriptor.
 */
#include "Core/Paths/SmallFile.hpp"

#include "Core/Base/FileDescriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace orlune {

namespace {

// `bytes` stays empty, and `error` stays 0 when the status alone says enough.
SmallFile failure(SmallFile::Status status, int error = 0) {
    SmallFile out;
    out.status = status;
    out.error = error;
    return out;
}

SmallFile readOpened(int fd, const SmallFile::Options& options) {
    struct stat info {};
    // Asking the descriptor and not the name means that the file checked is the file read, even if
    // the name is replaced in between.
    if (::fstat(fd, &info) != 0) {
        return failure(SmallFile::Status::failed, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return failure(SmallFile::Status::notRegular);
    }
    if (options.requireOwner && info.st_uid != ::geteuid()) {
        return failure(SmallFile::Status::otherOwner);
    }
    // The size the file claims decides before a byte is read; the reads below stop at the cap
    // too, for a file that grows meanwhile.
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > options.maximumBytes) {
        return failure(SmallFile::Status::tooLarge);
    }
    SmallFile out;
    // The spare byte lets an unchanged file reach its end without growing the buffer: 10 bytes get
    // an 11-byte buffer, one read can fill 10 and the next returns 0.
    out.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    while (true) {
        // A full buffer must grow before the next read, since asking for 0 bytes returns 0 and
        // would pass for the end of the file.
        if (filled == out.bytes.size()) {
            if (filled > options.maximumBytes) {
                return failure(SmallFile::Status::tooLarge);
            }
            // One byte past the cap is enough to tell too large from exactly full: with a cap of
            // 5000, 11 grows to 4118 and then to 5001.
            out.bytes.resize(std::min(options.maximumBytes + 1, filled * 2 + 4096));
        }
        const ssize_t n = ::read(fd, out.bytes.data() + filled, out.bytes.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return failure(SmallFile::Status::failed, errno);
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    if (filled > options.maximumBytes) {
        return failure(SmallFile::Status::tooLarge);
    }
    out.bytes.resize(filled);
    out.status = SmallFile::Status::ok;
    return out;
}

SmallFile openAndRead(int folder, const char* name, const SmallFile::Options& options) {
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!options.followLinks) {
        flags |= O_NOFOLLOW;
    }
    const FileDescriptor fd(::openat(folder, name, flags));
    if (!fd.valid()) {
        const int error = errno;
        if (error == ENOENT) {
            return failure(SmallFile::Status::missing);
        }
        // O_NOFOLLOW refuses a link with ELOOP.
        if (error == ELOOP && !options.followLinks) {
            return failure(SmallFile::Status::notRegular);
        }
        return failure(SmallFile::Status::failed, error);
    }
    return readOpened(fd.get(), options);
}

} // namespace

SmallFile SmallFile::read(const std::filesystem::path& path, const Options& options) {
    return openAndRead(AT_FDCWD, path.c_str(), options);
}

SmallFile SmallFile::readAt(int folder, const std::string& name, const Options& options) {
    Options noLinks = options;
    noLinks.followLinks = false;
    return openAndRead(folder, name.c_str(), noLinks);
}

// Pass the options used for the read: the cap in the phrase comes from them, not from the result.
std::string SmallFile::reason(const Options& options) const {
    switch (status) {
    case Status::ok:
        return {};
    case Status::missing:
        return "it does not exist";
    case Status::notRegular:
        return "it is not a regular file";
    case Status::otherOwner:
        return "it belongs to another user";
    case Status::tooLarge:
        return "it is larger than " + std::to_string(options.maximumBytes) + " bytes";
    case Status::failed:
        return "it cannot be read (" + std::error_code(error, std::generic_category()).message() +
               ")";
    }
    return {};
}

} // namespace orlune
