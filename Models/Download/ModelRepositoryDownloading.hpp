#pragma once

#include "Core/Async/Task.hpp"
#include "Models/Cache/ModelCacheLayout.hpp"
#include "Models/Download/RewriteModelExport.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Fetches a rewrite model's repository into its folder of the model cache. One per process,
// shared by every manager; thread-safe.
class ModelRepositoryDownloading {
public:
    // A fraction completed, 0...1.
    using Progress = std::function<void(double fraction)>;

    virtual ~ModelRepositoryDownloading() = default;

    // Where the repositories are kept.
    virtual const ModelCacheLayout& layout() const = 0;

    // The pinned file `repoID` is downloaded as; none when this downloader pins none (the
    // folder's record is then the only reference of its files).
    virtual std::optional<RewriteModelExport> exportOf(std::string_view repoID) const {
        (void)repoID;
        return std::nullopt;
    }

    // Fetches the model files of the catalogue model `repoID` at revision "main" into its
    // folder, replacing what is there, and writes the folder's download record (the files'
    // sizes and SHA-256 digests) last, once every file is in place. `onProgress` is called from
    // any thread. Throws ModelCacheError (notInCatalogue before anything is sent,
    // folderUnusable), ModelDownloadError, URLError, or Cancelled when the caller is cancelled;
    // a file that did not arrive whole and matching is never left in place.
    virtual Task<void> download(std::string repoID, Progress onProgress) = 0;
};

} // namespace orlune
