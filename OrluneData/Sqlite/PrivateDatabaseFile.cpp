#include "OrluneData/Sqlite/PrivateDatabaseFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace orlune {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// A path-only descriptor: closing it leaves this process's POSIX locks on the file alone, where
// closing a readable one would drop the locks an open SQLite connection to the same file holds.
int openPathOnly(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

void preparePrivateDatabaseFile(const std::filesystem::path& path, std::string_view what) {
    int fd = openPathOnly(path);
    if (fd < 0 && errno == ENOENT) {
        // A new file: nobody holds it, so this descriptor's close cannot drop anyone's locks.
        const int created =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (created >= 0) {
            ::close(created);
        } else if (errno != EEXIST) {
            throw std::filesystem::filesystem_error("cannot open " + std::string(what), path,
                                                    lastError());
        }
        fd = openPathOnly(path);
    }
    if (fd < 0) {
        // O_NOFOLLOW on a link gives ELOOP with O_PATH too.
        throw std::filesystem::filesystem_error("cannot open " + std::string(what), path,
                                                lastError());
    }
    struct stat info {};
    std::error_code error;
    if (::fstat(fd, &info) != 0) {
        error = lastError();
    } else if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        error = std::make_error_code(std::errc::permission_denied);
    } else if ((info.st_mode & 0077) != 0) {
        // fchmod refuses a path-only descriptor; its /proc link reaches the same file.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::chmod(self.c_str(), 0600) != 0) {
            error = lastError();
        }
    }
    ::close(fd);
    if (error) {
        throw std::filesystem::filesystem_error("cannot use " + std::string(what), path, error);
    }
}

} // namespace orlune
