#include "Core/Paths/BundledRuntimeFolder.hpp"

#include <system_error>

// Set by the build for this file (cmake/OrluneBundledRuntimes.cmake): a relative path, never a
// folder of the building machine.
#ifndef ORLUNE_BUNDLED_RUNTIMES_FROM_BINDIR
#define ORLUNE_BUNDLED_RUNTIMES_FROM_BINDIR "../lib/orlune-vesk"
#endif

namespace orlune {

namespace fs = std::filesystem;

std::optional<fs::path> BundledRuntimeFolder::resolve(const Places& places, std::string_view name) {
    if (places.programFolder.empty() || name.empty()) {
        return std::nullopt;
    }
    if (places.inBuildTree) {
        return places.programFolder / name;
    }
    return (places.programFolder / places.installedFromPrograms / name).lexically_normal();
}

BundledRuntimeFolder::Places BundledRuntimeFolder::places() {
    Places found;
    found.installedFromPrograms = ORLUNE_BUNDLED_RUNTIMES_FROM_BINDIR;
    // The kernel's own answer, already free of links.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) {
        return found;
    }
    found.programFolder = program.parent_path();
    found.inBuildTree =
        fs::is_regular_file(found.programFolder / fs::path(kBuildTreeMarker), error);
    return found;
}

std::optional<fs::path> BundledRuntimeFolder::folder(std::string_view name) {
    return resolve(places(), name);
}

} // namespace orlune
