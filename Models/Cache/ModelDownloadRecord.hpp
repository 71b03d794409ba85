#pragma once

#include "Core/Json/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

class ModelFolder;

// What a download put into a model folder: the repository and revision, and every file with
// its size and SHA-256. Kept as a hidden file in the folder (the cache inspection skips hidden
// names), written last, after every file is in place, and checked before every load. A value.
struct ModelDownloadRecord {
    static constexpr std::string_view fileName = ".orlune-download.json";

    struct File {
        std::string name;
        std::int64_t size = 0;
        // 64 lower-case hexadecimal digits.
        std::string sha256;
        // The model hub reported this digest and the download matched it; false when the hub
        // reported none and the digest is the one computed from the bytes received.
        bool digestFromHub = false;

        Json toJson() const;
        static File fromJson(const Json& json);
        bool operator==(const File&) const = default;
    };

    std::string repoID;
    // The commit the files were taken from.
    std::string revision;
    std::vector<File> files;

    Json toJson() const;
    // Throws JsonDecodingError for a malformed record, a file name that is not a plain model
    // file name, or a digest that is not 64 hexadecimal digits.
    static ModelDownloadRecord fromJson(const Json& json);

    // The record of `folder`; none when it has none (or only a link by that name). Throws
    // ModelCacheError::recordInvalid when it cannot be read or decoded.
    static std::optional<ModelDownloadRecord> read(const ModelFolder& folder);
    // Replaces the folder's record atomically. Throws ModelCacheError::folderUnusable.
    void write(const ModelFolder& folder) const;

    bool operator==(const ModelDownloadRecord&) const = default;
};

// Whether `text` is a SHA-256 in lower-case hexadecimal (64 digits).
bool isSha256Hex(std::string_view text);

} // namespace orlune
