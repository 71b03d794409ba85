#include "OrluneSpeech/Engines/InstalledMemory.hpp"

#include <unistd.h>

#include <fstream>
#include <string>

namespace orlune {

namespace {

std::uint64_t blockBytes(const std::filesystem::path& sysfsMemory) {
    std::ifstream in(sysfsMemory / "block_size_bytes");
    std::string hex;
    if (!(in >> hex)) {
        return 0;
    }
    try {
        return std::stoull(hex, nullptr, 16);
    } catch (const std::exception&) {
        return 0;
    }
}

std::uint64_t blockCount(const std::filesystem::path& sysfsMemory) {
    std::uint64_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(sysfsMemory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 6 && name.compare(0, 6, "memory") == 0 &&
            name.find_first_not_of("0123456789", 6) == std::string::npos) {
            ++count;
        }
    }
    return count;
}

} // namespace

std::uint64_t InstalledMemory::bytes(const std::filesystem::path& sysfsMemory) {
    const std::uint64_t block = blockBytes(sysfsMemory);
    const std::uint64_t blocks = block > 0 ? blockCount(sysfsMemory) : 0;
    if (blocks > 0) {
        return block * blocks;
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    constexpr std::uint64_t kGiB = 1ULL << 30;
    const std::uint64_t usable =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return (usable + kGiB - 1) / kGiB * kGiB;
}

} // namespace orlune
