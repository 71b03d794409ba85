#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The model hub's answer to "GET /api/models/<repo>/revision/main?blobs=true": the commit the
// revision points at and the repository's files, with the size and, for files kept in large-file
// storage, the SHA-256 the hub reports ("lfs.sha256"). A value.
struct ModelHubListing {
    struct File {
        std::string name;
        std::optional<std::int64_t> size;
        // 64 lower-case hexadecimal digits.
        std::optional<std::string> sha256;

        bool operator==(const File&) const = default;
    };

    // 40 lower-case hexadecimal digits: every file is fetched at this commit, so that all come
    // from one revision.
    std::string revision;
    std::vector<File> files;

    // Throws ModelDownloadError::unreadableListing for text that is not such an answer (no
    // commit id, no file list, a malformed size or digest).
    static ModelHubListing parse(std::string_view json);

    // The files a load needs (weights, configuration and tokenizer files, chat templates), in
    // listing order, once each: plain names only (ModelFolder::isPlainFileName), so a name with
    // a folder, "..", or a hidden name is never fetched.
    std::vector<File> modelFiles() const;

    bool operator==(const ModelHubListing&) const = default;
};

} // namespace orlune
