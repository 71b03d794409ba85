#include "OrluneFeatures/Workspace/ModelStorageSpace.hpp"

#include "Core/Async/SwitchTo.hpp"
#include "Core/Insertion/DiskSpace.hpp"
#include "Core/Paths/AppPaths.hpp"

#include <system_error>

namespace orlune {

std::optional<std::int64_t>
ModelStorageSpace::availableBytes(const std::filesystem::path& location) {
    std::filesystem::path folder = location;
    std::error_code error;
    while (!folder.empty() && !std::filesystem::exists(folder, error)) {
        const std::filesystem::path parent = folder.parent_path();
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
    return DiskSpace::availableCapacity(folder);
}

namespace {

std::optional<std::int64_t> cachesFigure() {
    try {
        return ModelStorageSpace::availableBytes(AppPaths::caches());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Task<std::optional<std::int64_t>> measureOn(Executor* background) {
    co_await switchTo(*background);
    co_return cachesFigure();
}

} // namespace

Task<std::optional<std::int64_t>> ModelStorageSpace::cachesAvailableBytes(Executor* background) {
    if (background == nullptr) {
        return []() -> Task<std::optional<std::int64_t>> { co_return cachesFigure(); }();
    }
    return measureOn(background);
}

} // namespace orlune
