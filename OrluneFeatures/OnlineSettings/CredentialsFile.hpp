#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace orlune {

// Reads the environment-style file the user picked for the credentials import: a regular file
// of at most maximumBytes, as UTF-8 text. Anything else (larger, not UTF-8, not a regular file,
// unreadable) reads as nothing, and is never read past the limit. Any thread; never throws.
struct CredentialsFile {
    CredentialsFile() = delete;

    static constexpr std::size_t maximumBytes = 64 * 1024;

    static std::optional<std::string> read(const std::filesystem::path& path);
};

} // namespace orlune
