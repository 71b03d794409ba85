#pragma once

#include "Core/Base/FileDescriptor.hpp"

#include <filesystem>
#include <optional>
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

// A file made to be renamed into place later, open for writing.
struct TemporaryFile {
    FileDescriptor file;
    // Its name in the folder it was made in.
    std::string name;
};

// Makes a new empty file, mode 0600, in the open folder `folder`, with O_CREAT|O_EXCL|O_NOFOLLOW
// so nothing that is already there (a link included) is opened. Its name is hidden, random and
// made from `finalName` (".<finalName>.tmp-<16 hex digits>", `finalName` shortened at a
// character boundary when the whole would not fit NAME_MAX). Returns none with `error` set on
// failure.
std::optional<TemporaryFile> createTemporaryFile(int folder, std::string_view finalName,
                                                 std::error_code& error);

// Whether `name` in the open folder `folder` is, without following a link, the file open as
// `file`.
bool isSameFile(int folder, const std::string& name, int file);

// Writes `bytes` to `path` atomically: a 0600 temporary file in the same folder
// (createTemporaryFile), written, fsynced, renamed over `path` relative to the opened folder, and
// the folder fsynced. Readers see the old or the new content, never a part. Any name that fits
// the folder works. Returns false with `error` set on failure (the temporary file is removed).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::error_code& error);

} // namespace orlune
