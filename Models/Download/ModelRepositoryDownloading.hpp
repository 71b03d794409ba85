#pragma once

#include "Core/Async/Task.hpp"
#include "Models/Cache/ModelCacheLayout.hpp"

#include <functional>
#include <string>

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

    // Fetches every model file of the catalogue repository `repoID` at revision "main" into its
    // folder, replacing what is there, and writes the folder's download record (the files'
    // sizes and SHA-256 digests) last, once every file is in place. `onProgress` is called from
    // any thread. Throws ModelCacheError (notInCatalogue before anything is sent,
    // folderUnusable), ModelDownloadError, URLError, or Cancelled when the caller is cancelled;
    // a file that did not arrive whole and matching is never left in place.
    virtual Task<void> download(std::string repoID, Progress onProgress) = 0;
};

} // namespace orlune
