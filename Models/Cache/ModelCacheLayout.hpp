#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace orlune {

// Where downloaded rewrite models live: one folder per catalogue repository,
// <root>/<owner>/<name>, holding the repository's files side by side (the entries the cache
// inspection judges) and a hidden download record. Only repository ids of the rewrite-model
// catalogue have a folder: no other id is ever looked up, downloaded or deleted, so an id can
// never steer a path. A value; any thread.
class ModelCacheLayout {
public:
    // `root` is used as given; nothing is created.
    explicit ModelCacheLayout(std::filesystem::path root);
    // <caches>/models, in the application's caches folder ($XDG_CACHE_HOME/dev.eriverizav.ori).
    // Throws std::runtime_error when no home folder is known.
    static ModelCacheLayout standard();

    const std::filesystem::path& root() const { return root_; }
    // The folder's path below the root ("mlx-community/Qwen3-1.7B-4bit"); none for an id that
    // is not in the catalogue.
    static std::optional<std::filesystem::path> relativeFolder(std::string_view repoID);
    // root() / relativeFolder(repoID); none for an id that is not in the catalogue.
    std::optional<std::filesystem::path> folder(std::string_view repoID) const;

    bool operator==(const ModelCacheLayout&) const = default;

private:
    std::filesystem::path root_;
};

} // namespace orlune
