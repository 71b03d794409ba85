#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orlune {

// Free space on the volume where downloaded models go, for the download preflight.
struct ModelStorageSpace {
    ModelStorageSpace() = delete;

    // statvfs of the nearest existing folder of `location` (the cache folder need not exist
    // yet); none when no figure can be read. Blocking; any thread; never throws.
    static std::optional<std::int64_t> availableBytes(const std::filesystem::path& location);
    // The same for the user's cache folder, measured on `background` when given (else on the
    // awaiting executor); resumes on the awaiting executor.
    static Task<std::optional<std::int64_t>> cachesAvailableBytes(Executor* background);
};

} // namespace orlune
