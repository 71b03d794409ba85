#include "Orlune_Vesk/App/InstanceLock.hpp"

#include "Core/Paths/PrivateDirectory.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace orlune {

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& folder,
                                                  std::string& problem) {
    problem.clear();
    std::error_code error;
    if (!ensurePrivateDirectory(folder, error)) {
        problem = "cannot make " + folder.string() + ": " + error.message();
        return std::nullopt;
    }
    const std::filesystem::path path = folder / "instance.lock";
    FileDescriptor fd(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
    if (!fd.valid()) {
        problem = "cannot open " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            problem = "cannot lock " + path.string() + ": " + std::strerror(errno);
        }
        return std::nullopt;
    }
    return InstanceLock(std::move(fd));
}

} // namespace orlune
