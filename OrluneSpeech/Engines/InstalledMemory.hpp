#pragma once

#include <cstdint>
#include <filesystem>

namespace orlune {

// How much memory the machine has installed, in bytes. The kernel's usable total (MemTotal)
// is smaller than the installed memory by what the firmware and the kernel reserve, so an
// 8 GiB machine would miss an 8 GiB floor; the memory blocks of sysfs count what is present.
class InstalledMemory {
public:
    InstalledMemory() = delete;

    // The memory blocks under `sysfsMemory` (block_size_bytes times the memoryN folders); where
    // sysfs does not list them, the physical page count rounded up to a whole GiB. Never throws.
    static std::uint64_t
    bytes(const std::filesystem::path& sysfsMemory = "/sys/devices/system/memory");
};

} // namespace orlune
