#include "OrluneData/Sqlite/PrivateDatabaseFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace orlune {

void preparePrivateDatabaseFile(const std::filesystem::path& path, std::string_view what) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::filesystem::filesystem_error("cannot open " + std::string(what), path,
                                                std::error_code(errno, std::generic_category()));
    }
    struct stat info {};
    std::error_code error;
    if (::fstat(fd, &info) != 0) {
        error = std::error_code(errno, std::generic_category());
    } else if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        error = std::make_error_code(std::errc::permission_denied);
    } else if ((info.st_mode & 0077) != 0 && ::fchmod(fd, 0600) != 0) {
        error = std::error_code(errno, std::generic_category());
    }
    ::close(fd);
    if (error) {
        throw std::filesystem::filesystem_error("cannot use " + std::string(what), path, error);
    }
}

} // namespace orlune
