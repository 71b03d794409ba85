#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace orlune {

// The SHA-256 of a model file's bytes, read in pieces so that a file of hundreds of megabytes
// never sits in memory. Any thread; blocks while it reads.
class ModelFileDigest {
public:
    static constexpr std::size_t kReadBytes = 1'048'576;

    ModelFileDigest() = delete;

    // 64 lower-case hexadecimal digits. Opens `file` without following a link in its place;
    // checks the calling task's cancellation before each read (throws Cancelled). Throws
    // std::filesystem::filesystem_error when the file cannot be opened or read.
    static std::string sha256(const std::filesystem::path& file);
};

} // namespace orlune
