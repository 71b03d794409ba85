#include "Core/Insertion/DiskSpace.hpp"

#include <sys/statvfs.h>

#include <limits>

namespace orlune {

std::optional<std::int64_t>
DiskSpace::availableCapacity(const std::optional<std::filesystem::path>& location) {
    if (!location || location->empty()) {
        return std::nullopt;
    }
    struct statvfs info {};
    if (::statvfs(location->c_str(), &info) != 0) {
        return std::nullopt;
    }
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t blocks = info.f_bavail;
    const std::uint64_t size = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    if (size != 0 && blocks > limit / size) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(blocks * size);
}

} // namespace orlune
