#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace orlune {

// Creates `dir` (and missing parents, 0700) if absent, then checks that it is a real folder (not
// a symbolic link), owned by this user, with no access for group or others; a folder this user
// owns with wider access is narrowed to 0700. Returns false with `error` set otherwise.
bool ensurePrivateDirectory(const std::filesystem::path& dir, std::error_code& error);

// True when `path` is a folder (not a link) owned by this user with mode 0700 or narrower.
bool isPrivateDirectory(const std::filesystem::path& path);

// Writes `bytes` to `path` atomically: a 0600 temporary file in the same folder opened with
// O_CREAT|O_EXCL, written, fsynced, renamed over `path`, and the folder fsynced. Readers see the
// old or the new content, never a part. Returns false with `error` set on failure (the
// temporary file is removed).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::error_code& error);

} // namespace orlune
