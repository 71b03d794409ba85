#pragma once

#include "Cleanup/ModelCache/ModelCacheFile.hpp"
#include "Cleanup/ModelCache/ModelCacheHealth.hpp"
#include "Core/Base/FileDescriptor.hpp"
#include "Models/Cache/ModelCacheLayout.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// One catalogue model's folder in the cache, held open. The cache root is resolved as the
// system resolves it (the user may keep caches behind a link); below the root nothing is a
// link that is followed: the owner and model folders are opened without following one, and so
// is every file read, written or removed in them. Blocking file work: call it off the main
// thread. Copies share the open folder.
class ModelFolder {
public:
    // The folder of `repoID`; none when it does not exist, is reached through a link below the
    // root, or the id is not in the catalogue.
    static std::optional<ModelFolder> open(const ModelCacheLayout& layout, std::string_view repoID);
    // The folder of `repoID`, created (with the root and the owner folder, mode 0700) when
    // missing. Throws ModelCacheError: notInCatalogue, or folderUnusable (a link in the way, no
    // permission, no space).
    static ModelFolder create(const ModelCacheLayout& layout, std::string_view repoID);
    // Deletes the folder of `repoID` with everything in it; a link inside is removed itself,
    // never followed, and an owner folder that is a link is left alone (nothing of the model is
    // then removed). True when no folder is left; false, touching nothing, for an id outside
    // the catalogue.
    static bool remove(const ModelCacheLayout& layout, std::string_view repoID);

    // A name a model file may have in the folder: letters, digits, ".", "_" and "-", not
    // starting with "." (hidden names are the folder's own), at most 255 bytes.
    static bool isPlainFileName(std::string_view name);

    const std::filesystem::path& path() const { return path_; }
    int descriptor() const { return fd_->get(); }

    // The visible entries (hidden names skipped) with their sizes. Only regular files have a
    // size; a link, whatever it points to, or a sub-folder counts as 0 bytes. Empty when the
    // folder cannot be listed.
    std::vector<ModelCacheFile> entries() const;
    // The cache health of the entries and of the sharded-weights index read beside them.
    ModelCacheHealth health() const;
    // The bytes of the regular file `name`; none when it is missing, a link, not a regular
    // file, longer than `limit` or unreadable.
    std::optional<std::string> readFile(const std::string& name, std::size_t limit) const;
    // The regular file `name` open for reading; invalid when missing, a link or anything else.
    FileDescriptor openFile(const std::string& name) const;
    // Replaces `name` with `bytes` atomically (a 0600 temporary file, fsync, rename). Throws
    // ModelCacheError::folderUnusable.
    void writeFileAtomically(const std::string& name, std::string_view bytes) const;

private:
    ModelFolder(std::filesystem::path path, FileDescriptor fd);

    std::filesystem::path path_;
    std::shared_ptr<FileDescriptor> fd_;
};

} // namespace orlune
