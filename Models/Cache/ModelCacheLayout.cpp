#include "Models/Cache/ModelCacheLayout.hpp"

#include "Cleanup/RewriteModels/RewriteModel.hpp"
#include "Core/Paths/AppPaths.hpp"

#include <algorithm>

namespace orlune {

ModelCacheLayout::ModelCacheLayout(std::filesystem::path root)
    : root_(std::move(root)) {}

ModelCacheLayout ModelCacheLayout::standard() {
    return ModelCacheLayout(AppPaths::caches() / "models");
}

std::optional<std::filesystem::path> ModelCacheLayout::relativeFolder(std::string_view repoID) {
    const auto& options = RewriteModel::options();
    const bool catalogued =
        std::any_of(options.begin(), options.end(),
                    [repoID](const RewriteModel::Option& o) { return o.repoID == repoID; });
    if (!catalogued) {
        return std::nullopt;
    }
    return std::filesystem::path(repoID);
}

std::optional<std::filesystem::path> ModelCacheLayout::folder(std::string_view repoID) const {
    const auto relative = relativeFolder(repoID);
    if (!relative) {
        return std::nullopt;
    }
    return root_ / *relative;
}

} // namespace orlune
