#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orlune {

// Free space of a volume. Reads the file system; any thread; never throws.
class DiskSpace {
public:
    DiskSpace() = delete;

    // The bytes an unprivileged process may still write on the volume holding `location`
    // (statvfs: available blocks times fragment size, saturating); nothing for no location or
    // when the volume cannot be queried (for instance, the location does not exist).
    static std::optional<std::int64_t>
    availableCapacity(const std::optional<std::filesystem::path>& location);
};

} // namespace orlune
